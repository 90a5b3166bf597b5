/*
 * Tests of the tool lookup on private caches through the Locator fixture. The fixture sets up
 * three empty candidate folders and a scripted login shell that logs the first two arguments of
 * each call and answers with text and a status read from files. The tests cover folder order,
 * links, directories, the shell's answer and its trimming, caching of hits and misses, and the
 * lock staying free during a search. With the process-wide cache, they also check this machine's
 * real tools and the install hint.
 */
#include "media/tool_locator.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "media/commands.hpp"
#include "testing/media_support.hpp"
#include "shell/defaults.hpp"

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
    // The fake shell appends "$1|$2" to asked, prints answer and exits with the number in status,
    // so each test steers it by rewriting those files.
    paths_.shell = fake_tool(tmp_.path(), "login-shell",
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

// This system's search, as a user whose tool sits in ~/.local/bin of a
// temporary home, and whose login shell (a fake that prints a path) knows
// another one.
TEST_F(Locator, SearchesTheUsersLocalBinThenAsksTheLoginShell) {
  const fs::path home = tmp_.path() / "home";
  fs::create_directories(home / ".local/bin");
  write_file((home / ".local/bin/vorlint-tool").string(), "");
  const std::string shell = fake_tool(tmp_.path(), "user-shell", "echo /opt/elsewhere/bin/vorlint-other");
  // With an empty first argument the fake shell is the one chosen, as the answer for vorlint-other
  // shows.
  const LocatorPaths user{shell::tool_folders(home.string()), shell::choose_login_shell("", shell)};
  // The user's ~/.local/bin is the last of the system's candidate folders.
  EXPECT_EQ(user.dirs.back(), (home / ".local/bin/").string());
  EXPECT_EQ(find_binary_in(cache_, user, "vorlint-tool"), (home / ".local/bin/vorlint-tool").string());
  EXPECT_EQ(find_binary_in(cache_, user, "vorlint-other"), "/opt/elsewhere/bin/vorlint-other");
}

// When the search has found no ffmpeg, both commands that need it say how to
// install it here.
TEST(FindBinary, MissingFfmpegNamesThisSystemsInstall) {
  auto& cache = binary_cache();
  // before is a nested optional: empty when ffmpeg had no entry, otherwise the entry itself, which
  // may be an absent answer. This lets the test put the cache back exactly as it was.
  std::optional<std::optional<std::string>> before;
  {
    std::lock_guard guard(cache.lock);
    if (auto hit = cache.answers.find("ffmpeg"); hit != cache.answers.end()) before = hit->second;
    cache.answers["ffmpeg"] = std::nullopt;
  }
  // With ffmpeg cached as absent, both commands are expected to fail with the same not-found text.
  const auto proxy = render_proxy("/nowhere/in.mp4", "/nowhere/in.ass", "/nowhere/out.mp4");
  const auto exported = export_video_blocking([](double) {}, "/nowhere/in.mp4", "/nowhere/in.ass",
                                              "/nowhere/out.mp4", "mp4", "20", 1);
  {
    std::lock_guard guard(cache.lock);
    if (before) cache.answers["ffmpeg"] = *before;
    else cache.answers.erase("ffmpeg");
  }
  // The assertions come only after the cache is restored, so a failure leaves no forced entry
  // behind for later tests.
  ASSERT_FALSE(proxy);
  ASSERT_FALSE(exported);
  const std::string text = std::string("Hittar inte ffmpeg. ") + std::string(shell::ffmpeg_install_hint());
  EXPECT_EQ(proxy.error(), text);
  EXPECT_EQ(exported.error(), text);
#ifdef __linux__
  EXPECT_EQ(text, "Hittar inte ffmpeg. Installera med `sudo apt install ffmpeg`.");
#endif
}

TEST_F(Locator, FirstExistingCandidateWinsInOrder) {
  write_file(dir(0) + "ffmpeg", "");
  write_file(dir(2) + "ffmpeg", "");
  // Folders are tried in order and the first hit ends the search, so the shell is never asked.
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");
  EXPECT_EQ(asked(), "");
}

TEST_F(Locator, LinkCountsOnlyWhenItsTargetExists) {
  write_file(tmp_ / "real", "");
  fs::create_symlink(tmp_ / "real", dir(0) + "ffmpeg");
  fs::create_symlink(tmp_ / "gone", dir(0) + "ffprobe");
  write_file(dir(1) + "ffprobe", "");
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");  // the link's own path
  // ffprobe in the first folder is a dangling link, so stat fails there and the second folder's
  // file wins.
  EXPECT_EQ(find("ffprobe"), dir(1) + "ffprobe");
}

TEST_F(Locator, AnyExistingEntryCountsEvenADirectory) {
  fs::create_directory(dir(1) + "ffmpeg");
  EXPECT_EQ(find("ffmpeg"), dir(1) + "ffmpeg");
}

TEST_F(Locator, AsksTheLoginShellAndTrimsItsAnswer) {
  write_file(tmp_ / "answer", "  \t/somewhere/fc-list \n\n");
  EXPECT_EQ(find("fc-list"), "/somewhere/fc-list");
  // The shell received -lc and "command -v fc-list" as its two arguments.
  EXPECT_EQ(asked(), "-lc|command -v fc-list\n");
}

TEST_F(Locator, ShellTextThatIsNoPathIsTakenAsItIs) {
  write_file(tmp_ / "answer", "ffmpeg: aliased to ffmpeg -hide_banner\n");
  // Nothing checks that the answer is a path: an alias description comes back word for word.
  EXPECT_EQ(find("ffmpeg"), "ffmpeg: aliased to ffmpeg -hide_banner");
}

TEST_F(Locator, AbsentAnswersAreCachedToo) {
  // White space trims to empty, and a nonzero status is refused even though it prints a path; both
  // store an absent answer.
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
    // Only one question reached the shell: the second lookup was answered from the cache.
    EXPECT_EQ(asked(), "-lc|command -v ffmpeg\n") << c.what;
    fs::remove(dir(0) + "ffmpeg");
  }
}

TEST_F(Locator, MissingShellMeansAbsent) {
  paths_.shell = tmp_ / "no-shell";
  // A shell that cannot start makes run_captured fail, which counts as not found.
  EXPECT_EQ(find("ffmpeg"), std::nullopt);
}

TEST_F(Locator, FoundPathIsReusedWithoutLookingAgain) {
  write_file(dir(2) + "ffprobe", "");
  EXPECT_EQ(find("ffprobe"), dir(2) + "ffprobe");
  fs::remove(dir(2) + "ffprobe");
  write_file(dir(0) + "ffprobe", "");
  // The cached path is returned even though its file is gone and another folder now holds one.
  EXPECT_EQ(find("ffprobe"), dir(2) + "ffprobe");
}

// The lock is not held while the shell runs: another lookup answers from the
// cache meanwhile. Were it held, this test would never end.
TEST_F(Locator, LockIsNotHeldDuringTheSearch) {
  write_file(dir(0) + "ffmpeg", "");
  ASSERT_TRUE(find("ffmpeg"));
  const std::string started = tmp_ / "started", release = tmp_ / "release";
  paths_.shell = fake_tool(tmp_.path(), "slow-shell",
                           "touch '" + started + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.01; done\necho /x/slow");
  std::optional<std::string> slow;
  // The slow shell marks its start and then waits for the release file; meanwhile the main
  // thread's cached lookup must return.
  std::thread searching([&] { slow = find("slow"); });
  while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(find("ffmpeg"), dir(0) + "ffmpeg");
  write_file(release, "");
  searching.join();
  EXPECT_EQ(slow, "/x/slow");
}

// This test needs ffmpeg, ffprobe and fc-list installed, and the second call must return the same
// answer from the cache.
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
