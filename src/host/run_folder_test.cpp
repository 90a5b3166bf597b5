/*
 * Checks RunFolder against a scratch base folder: a new folder's name, mode and owner, two live
 * runs side by side, a crashed run's folder cleared at the next start while lookalikes stay, and
 * the TMPDIR handling of system_temp_dir.
 */
#include "host/run_folder.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>

#include "testing/media_support.hpp"

namespace vorlint::host {
namespace {
namespace fs = std::filesystem;

// A system temporary folder of the test's own, shared as /tmp is.
class RunFolderTest : public ::testing::Test {
 protected:
  media::testing::TempDir tmp_{"runs"};
  const fs::path base_ = tmp_.path();
};

TEST_F(RunFolderTest, PrivateFolderGoneAfterTheRun) {
  auto folder = RunFolder::create(base_.string());
  ASSERT_TRUE(folder) << folder.error();
  const fs::path path = folder->path();
  EXPECT_EQ(path.parent_path(), base_);
  EXPECT_TRUE(path.filename().string().starts_with("vorlint-"));
  struct stat st{};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // A second run beside it gets a folder of its own and leaves the live one alone.
  auto second = RunFolder::create(base_.string());
  ASSERT_TRUE(second);
  EXPECT_NE(second->path(), folder->path());
  EXPECT_TRUE(fs::exists(path));
  folder->remove();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(second->path()));
}

TEST_F(RunFolderTest, OnlyOurStaleFoldersAreCleanedAtTheNextStart) {
  std::string crashed;
  {
    // A run that ended without removing its folder: its lock went with it.
    auto folder = RunFolder::create(base_.string());
    ASSERT_TRUE(folder);
    crashed = folder->path();
    std::ofstream(crashed + "/vorlint_proxy_1.mp4") << "proxy";
  }
  auto live = RunFolder::create(base_.string());
  ASSERT_TRUE(live);
  EXPECT_FALSE(fs::exists(crashed)) << "the stale folder was cleaned by the start above";

  // Lookalikes that are not ours to remove.
  const auto planted = [&](const std::string& name, mode_t mode) {
    const fs::path p = base_ / name;
    fs::create_directory(p);
    ::chmod(p.c_str(), mode);
    std::ofstream((p / ".lock").string()) << "";
    return p;
  };
  // The name is right but the mode is 0755, so the mode check skips it.
  const fs::path open_to_all = planted("vorlint-open00", 0755);
  // Longer than the prefix plus six characters, so it is not named as ours.
  const fs::path other_name = planted("vorlint-longer-name", 0700);
  // With no lock file, try_lock cannot open one, so the folder stays.
  const fs::path no_lock = base_ / "vorlint-nolock";
  fs::create_directory(no_lock);
  ::chmod(no_lock.c_str(), 0700);
  const fs::path target = planted("target", 0700);
  const fs::path link = base_ / "vorlint-link00";
  // A link with our name: lstat sees a link, not a folder, so neither the link nor target's
  // contents are removed.
  fs::create_directory_symlink(target, link);
  std::vector<fs::path> kept{open_to_all, other_name, no_lock, target, link, live->path()};
  // Only root can give a folder to another user; this case exercises the owner check.
  if (::geteuid() == 0) {
    const fs::path foreign = planted("vorlint-other0", 0700);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    kept.push_back(foreign);
  }
  remove_stale_run_folders(base_.string());
  // symlink_status checks the link itself rather than what it points to.
  for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
  EXPECT_TRUE(fs::exists(target / ".lock"));
}

TEST(SystemTempDir, FollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string before = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/x//", 1);
  EXPECT_EQ(system_temp_dir(), "/var/tmp/x");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(system_temp_dir(), "/tmp");
  if (saved)
    ::setenv("TMPDIR", before.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace vorlint::host
