#pragma once
// What differs between the systems the app is built for: the user-visible
// texts that name a system's tools or keys and the defaults of the tool
// search. One source file per system (defaults_linux.cpp, defaults_macos.cpp);
// the build picks one when it is configured. Nothing here needs a toolkit.
#include <string>
#include <string_view>
#include <vector>

namespace vorlint::shell {

// How to install ffmpeg here, the sentence after "Hittar inte ffmpeg. ".
std::string_view ffmpeg_install_hint();

// The key that adds a cue to the selection, as the page's hints name it.
// (Ctrl and Cmd both select on every system; only the hint differs.)
std::string_view multi_select_key();

// The folders searched for a tool before the login shell is asked, in order,
// each with its trailing slash; `home` is the user's home folder.
std::vector<std::string> tool_folders(const std::string& home);

// The login shell to ask "command -v <name>": the one from the password
// database, else `env_shell` ($SHELL), else the system's fallback. Empty
// texts count as absent.
std::string choose_login_shell(std::string_view from_passwd, std::string_view env_shell);

// The two above for the user running the process ($HOME, the password
// database, $SHELL).
std::string user_home();
std::string user_login_shell();

}  // namespace vorlint::shell
