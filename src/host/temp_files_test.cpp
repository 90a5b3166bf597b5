#include "host/temp_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "testing/media_support.hpp"

namespace vorlint::host {
namespace {
namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(run_); }

  std::set<std::string> left() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(run_)) names.insert(e.path().filename().string());
    return names;
  }
  // The media functions as fakes that write the files the page names.
  Commands writing() {
    Commands c{};
    c.render_proxy = [](const std::string&, const std::string&, const std::string& out) -> media::Result<std::string> {
      std::ofstream(out) << "proxy";
      return out;
    };
    c.export_video = [this](const media::ProgressEmitter&, const std::string&, const std::string& ass,
                            const std::string& out, const std::string&, const std::string&,
                            double) -> media::Result<std::string> {
      during_export_ = fs::exists(ass);
      return out;
    };
    return c;
  }
  std::string script(int n) const { return run_ + "/vorlint_" + std::to_string(n) + ".ass"; }
  std::string proxy(int n) const { return run_ + "/vorlint_proxy_" + std::to_string(n) + ".mp4"; }

  media::testing::TempDir tmp_{"temp-files"};
  const fs::path dir_ = tmp_.path();
  const std::string run_ = (dir_ / "run").string();
  bool during_export_ = false;
};

// Twenty edits, each shown once its render has ended: what stays is the
// newest render's script and proxy, which is also the one on screen.
TEST_F(TempFilesTest, TwentyEditsLeaveOnlyTheCurrentFiles) {
  TempFiles files(run_);
  const Commands commands = tracking(writing(), files);
  for (int n = 1; n <= 20; ++n) {
    std::ofstream(script(n)) << "script";
    ASSERT_TRUE(commands.render_proxy("/v.mp4", script(n), proxy(n)));
    if (n % 3 != 0) files.showing(proxy(n));  // some jobs are superseded before they are shown
  }
  EXPECT_EQ(left(), (std::set<std::string>{"vorlint_20.ass", "vorlint_proxy_20.mp4"}));
}

TEST_F(TempFilesTest, TheProxyOnScreenStaysUntilAnotherIsShown) {
  TempFiles files(run_);
  const Commands commands = tracking(writing(), files);
  std::ofstream(script(1)) << "";
  ASSERT_TRUE(commands.render_proxy("/v.mp4", script(1), proxy(1)));
  files.showing(proxy(1));
  for (int n = 2; n <= 3; ++n) {
    std::ofstream(script(n)) << "";
    ASSERT_TRUE(commands.render_proxy("/v.mp4", script(n), proxy(n)));
  }
  EXPECT_EQ(left(), (std::set<std::string>{"vorlint_proxy_1.mp4", "vorlint_3.ass", "vorlint_proxy_3.mp4"}));
  files.showing(proxy(3));
  EXPECT_EQ(left(), (std::set<std::string>{"vorlint_3.ass", "vorlint_proxy_3.mp4"}));
}

// Paths outside the run folder are the page's business, never removed.
TEST_F(TempFilesTest, NothingOutsideTheRunFolderIsRemoved) {
  TempFiles files(run_);
  const Commands commands = tracking(writing(), files);
  const std::vector<std::string> outside{(dir_ / "a.ass").string(), (dir_ / "a.mp4").string(),
                                         run_ + "/../b.ass", run_ + "x/c.mp4"};
  fs::create_directories(run_ + "x");
  for (const auto& p : outside) std::ofstream(p) << "";
  ASSERT_TRUE(commands.render_proxy("/v.mp4", outside[0], outside[1]));
  ASSERT_TRUE(commands.render_proxy("/v.mp4", outside[2], outside[3]));
  std::ofstream(script(3)) << "";
  ASSERT_TRUE(commands.render_proxy("/v.mp4", script(3), proxy(3)));
  for (const auto& p : outside) EXPECT_TRUE(fs::exists(p)) << p;
}

// The export's script is read while the export runs and removed after it,
// unless another export still reads it.
TEST_F(TempFilesTest, ExportScriptGoesWhenItsLastExportEnds) {
  TempFiles files(run_);
  const Commands commands = tracking(writing(), files);
  const std::string ass = run_ + "/vorlint_export.ass";
  std::ofstream(ass) << "script";
  files.export_started(ass);  // an export still running
  ASSERT_TRUE(commands.export_video(nullptr, "/v.mp4", ass, "/v_textad.mp4", "mp4", "20", 1));
  EXPECT_TRUE(during_export_);
  EXPECT_TRUE(fs::exists(ass));
  files.export_ended(ass);
  EXPECT_FALSE(fs::exists(ass));
}

}  // namespace
}  // namespace vorlint::host
