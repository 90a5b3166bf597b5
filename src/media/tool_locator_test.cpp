#include "media/tool_locator.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "media/commands.hpp"
#include "media/test_support.hpp"

namespace vorlint::media {
namespace {
namespace fs = std::filesystem;
using testing::fake_tool;
using testing::TempDir;
using testing::write_file;

// Three candidate folders and a fake login shell that logs every question it
// is asked and answers with the text in `answer` (exit status in `status`).
class Locator : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"first", "second", "third"}) {
      fs::create_directory(tmp_.path() / d);
      paths_.dirs.push_back((tmp_.path() / d).string() + "/");
    }
    write_file(tmp_ / "answer", "");
    write_file(tmp_ / "status", "0");
    const std::string log = tmp_ / "asked", answer = tmp_ / "answer", status = tmp_ / "status";
    paths_.shell = fake_tool(tmp_.path(), "zsh",
                             "printf '%s|%s\\n' \"$1\" \"$2\" >> '" + log + "'\ncat '" + answer + "'\nexit $(cat '" +
                                 status + "')");
  }
  std::string dir(int i) const { return paths_.dirs[i]; }
  std::string asked() const { return testing::read_file(tmp_ / "asked"); }
  std::optional<std::string> find(const std::string& name) { return find_binary_in(cache_, paths_, name); }

  TempDir tmp_{"locator"};
  LocatorPaths paths_;
  BinaryCache cache_;
};

TEST_F(Locator, ProductionSearchOrderAndShell) {
  const auto& p = default_locator_paths();
  EXPECT_EQ(p.dirs, (std::vector<std::string>{"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}));
  EXPECT_EQ(p.shell, "/bin/zsh");
}

TEST_F(Locator, FirstExistingCandidateWinsInOrder) {
  write_file(dir(0) + "ffmpeg", "");
  write_file(dir(2) + "ffmpeg", "");
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");
  EXPECT_EQ(asked(), "");
}

TEST_F(Locator, LinkCountsOnlyWhenItsTargetExists) {
  write_file(tmp_ / "real", "");
  fs::create_symlink(tmp_ / "real", dir(0) + "ffmpeg");
  fs::create_symlink(tmp_ / "gone", dir(0) + "ffprobe");
  write_file(dir(1) + "ffprobe", "");
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");  // the link's own path
  EXPECT_EQ(find("ffprobe"), dir(1) + "ffprobe");
}

TEST_F(Locator, AnyExistingEntryCountsEvenADirectory) {
  fs::create_directory(dir(1) + "ffmpeg");
  EXPECT_EQ(find("ffmpeg"), dir(1) + "ffmpeg");
}

TEST_F(Locator, AsksTheLoginShellAndTrimsItsAnswer) {
  write_file(tmp_ / "answer", "  \t/somewhere/fc-list \n\n");
  EXPECT_EQ(find("fc-list"), "/somewhere/fc-list");
  EXPECT_EQ(asked(), "-lc|command -v fc-list\n");
}

TEST_F(Locator, ShellTextThatIsNoPathIsTakenAsItIs) {
  write_file(tmp_ / "answer", "ffmpeg: aliased to ffmpeg -hide_banner\n");
  EXPECT_EQ(find("ffmpeg"), "ffmpeg: aliased to ffmpeg -hide_banner");
}

TEST_F(Locator, AbsentAnswersAreCachedToo) {
  struct Case {
    const char* what;
    std::string answer, status;
  } cases[] = {{"white space only", " \n\t ", "0"}, {"failing shell", "/usr/bin/ffmpeg\n", "1"}};
  for (const auto& c : cases) {
    BinaryCache cache;
    write_file(tmp_ / "answer", c.answer);
    write_file(tmp_ / "status", c.status);
    write_file(tmp_ / "asked", "");
    EXPECT_EQ(find_binary_in(cache, paths_, "ffmpeg"), std::nullopt) << c.what;
    // Installing the tool afterwards does not help until the process restarts.
    write_file(dir(0) + "ffmpeg", "");
    EXPECT_EQ(find_binary_in(cache, paths_, "ffmpeg"), std::nullopt) << c.what;
    EXPECT_EQ(asked(), "-lc|command -v ffmpeg\n") << c.what;
    fs::remove(dir(0) + "ffmpeg");
  }
}

TEST_F(Locator, MissingShellMeansAbsent) {
  paths_.shell = tmp_ / "no-shell";
  EXPECT_EQ(find("ffmpeg"), std::nullopt);
}

TEST_F(Locator, FoundPathIsReusedWithoutLookingAgain) {
  write_file(dir(2) + "ffprobe", "");
  EXPECT_EQ(find("ffprobe"), dir(2) + "ffprobe");
  fs::remove(dir(2) + "ffprobe");
  write_file(dir(0) + "ffprobe", "");
  EXPECT_EQ(find("ffprobe"), dir(2) + "ffprobe");
}

// The lock is not held while the shell runs: another lookup answers from the
// cache meanwhile. Were it held, this test would never end.
TEST_F(Locator, LockIsNotHeldDuringTheSearch) {
  write_file(dir(0) + "ffmpeg", "");
  ASSERT_TRUE(find("ffmpeg"));
  const std::string started = tmp_ / "started", release = tmp_ / "release";
  paths_.shell = fake_tool(tmp_.path(), "slow-zsh",
                           "touch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.01; done\necho /x/slow");
  std::optional<std::string> slow;
  std::thread searching([&] { slow = find("slow"); });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");
  write_file(release, "");
  searching.join();
  EXPECT_EQ(slow, "/x/slow");
}

TEST(FindBinary, FindsTheToolsOfThisMachine) {
  for (const char* tool : {"ffmpeg", "ffprobe", "fc-list"}) {
    const auto found = find_binary(tool);
    ASSERT_TRUE(found) << tool;
    EXPECT_TRUE(fs::exists(*found)) << *found;
    EXPECT_EQ(find_binary(tool), found);
  }
}

}  // namespace
}  // namespace vorlint::media
