#include "shell/defaults.hpp"

#include <cstdlib>

namespace vorlint::shell {

std::string_view ffmpeg_install_hint() { return "Installera med `brew install ffmpeg`."; }

std::string_view multi_select_key() { return "Cmd"; }

std::vector<std::string> tool_folders(const std::string&) {
  return {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"};
}

// An app started from the Dock gets a minimal PATH; zsh is every account's
// shell unless the user changed it, and its login profile holds Homebrew's.
std::string choose_login_shell(std::string_view, std::string_view) { return "/bin/zsh"; }

std::string user_home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

std::string user_login_shell() { return choose_login_shell("", ""); }

}  // namespace vorlint::shell
