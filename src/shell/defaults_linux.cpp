/*
 * Linux answers for the per-system defaults. The home folder prefers $HOME over the password
 * database entry of the real user id. The login shell prefers that entry over $SHELL and falls
 * back to /bin/sh.
 */
#include "shell/defaults.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace vorlint::shell {
namespace {

const passwd* user_entry() { return ::getpwuid(::getuid()); }

// An unset variable comes back as an empty view, which the callers treat like an empty one.
std::string_view env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string_view ffmpeg_install_hint() { return "Installera med `sudo apt install ffmpeg`."; }

std::string_view multi_select_key() { return "Ctrl"; }

std::vector<std::string> tool_folders(const std::string& home) {
  // The list is in search order, system folders first; a home of "/home/ada" adds
  // "/home/ada/.local/bin/" at the end.
  std::vector<std::string> folders{"/usr/local/bin/", "/usr/bin/"};
  // pip, cargo and hand-installed static builds put tools here; a desktop
  // session's PATH often lacks it.
  if (!home.empty()) folders.push_back(home + (home.ends_with('/') ? "" : "/") + ".local/bin/");
  return folders;
}

std::string choose_login_shell(std::string_view from_passwd, std::string_view env_shell) {
  if (!from_passwd.empty()) return std::string(from_passwd);
  if (!env_shell.empty()) return std::string(env_shell);
  return "/bin/sh";
}

std::string user_home() {
  if (auto home = env("HOME"); !home.empty()) return std::string(home);
  const passwd* pw = user_entry();
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string user_login_shell() {
  const passwd* pw = user_entry();
  return choose_login_shell(pw && pw->pw_shell ? pw->pw_shell : "", env("SHELL"));
}

}  // namespace vorlint::shell
