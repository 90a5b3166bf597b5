#pragma once
// The script every backend injects at document start: it defines
// `window.vorlint`, the page's one way to the core, on top of the shell's
// reply-capable message handler.
#include <string>
#include <string_view>

namespace vorlint::host {

// `handler`: the message handler's name; `file_url_base`: what local paths are
// appended to (percent-encoded) to make them loadable by the video element;
// `text_url_base`: the shell's side path for large texts (`shell::TextChannel`),
// empty where there is none; `draws_spinners`: whether the shell draws the
// page's busy spinners. The script also tells the page this system's name for
// the multi-select key.
std::string page_script(std::string_view handler, std::string_view file_url_base,
                        std::string_view text_url_base = {}, bool draws_spinners = false);

// Script that hands one event to the page's listeners.
std::string event_script(std::string_view event, const std::string& payload_json);

}  // namespace vorlint::host
