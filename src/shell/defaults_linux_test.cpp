/*
 * Checks the Linux defaults against fixed expectations: the two texts, the folder list for a home
 * with a trailing slash, without one and with none, and the order in which the shell sources win.
 */
#include "shell/defaults.hpp"

#include <gtest/gtest.h>

namespace vorlint::shell {
namespace {

TEST(LinuxDefaults, TextsNameThisSystemsToolAndKey) {
  EXPECT_EQ(ffmpeg_install_hint(), "Installera med `sudo apt install ffmpeg`.");
  EXPECT_EQ(multi_select_key(), "Ctrl");
}

TEST(LinuxDefaults, ToolFoldersEndWithTheUsersLocalBin) {
  const std::vector<std::string> system{"/usr/local/bin/", "/usr/bin/"};
  struct Case {
    std::string home;
    std::vector<std::string> folders;
  } cases[] = {
      {"/home/ada", {"/usr/local/bin/", "/usr/bin/", "/home/ada/.local/bin/"}},
      {"/home/ada/", {"/usr/local/bin/", "/usr/bin/", "/home/ada/.local/bin/"}},
      {"", system},  // no home known: no relative ".local/bin/" either
  };
  for (const auto& c : cases) EXPECT_EQ(tool_folders(c.home), c.folders) << c.home;
}

// The first case has both sources set, which shows that the password database wins over $SHELL.
TEST(LinuxDefaults, LoginShellFromPasswordDatabaseThenEnvironmentThenSh) {
  struct Case {
    std::string_view passwd, env, shell;
  } cases[] = {
      {"/usr/bin/fish", "/bin/bash", "/usr/bin/fish"},
      {"", "/bin/bash", "/bin/bash"},
      {"", "", "/bin/sh"},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_login_shell(c.passwd, c.env), c.shell) << c.passwd << "|" << c.env;
}

// Reads the real environment and password database, so the result depends on the machine and
// account running it.
TEST(LinuxDefaults, ThisUsersShellAndHomeAreKnown) {
  EXPECT_TRUE(user_login_shell().starts_with("/")) << user_login_shell();
  EXPECT_FALSE(user_home().empty());
}

}  // namespace
}  // namespace vorlint::shell
