/*
 * Decides which shell service requests the page may make. A name counts as a service request when
 * the text before its first dot is one of a fixed set of services. `Permissions` allows an
 * operation only for a caller whose non-empty origin equals the app origin, and only when some
 * grant names that operation exactly and its glob matches the caller's window label. `origin_of`
 * lowercases a URL's scheme and authority into the form that the origin comparison uses.
 */
#include "host/permissions.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace vorlint::host {
namespace {

constexpr std::array<std::string_view, 12> kServices{
    "app", "dialog", "event", "fs", "image", "menu", "opener", "path", "resources", "tray", "webview", "window"};

constexpr std::string_view kMainWindow = "main";

}  // namespace

bool is_service_request(std::string_view name) {
  const auto dot = name.find('.');
  // `window.` with nothing after the dot, or a name without a dot, is a core command rather than a
  // service request.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  return std::ranges::find(kServices, name.substr(0, dot)) != kServices.end();
}

Permissions::Permissions(std::string app_origin, std::vector<Grant> grants)
    : app_origin_(std::move(app_origin)), grants_(std::move(grants)) {}

// Every grant is tied to the literal label `main`, so no other window matches.
Permissions Permissions::for_page(std::string app_origin) {
  std::vector<Grant> grants;
  for (const char* op : {
           "fs.read_text_file",        // the dropped subtitle file
           "path.temp_dir",            // where previews and exports write their scripts
           "event.listen",             // drag and drop, export progress
           "event.unlisten",
           "window.inner_size",        // the window's automatic height
           "window.scale_factor",
           "window.set_size",
           "window.start_dragging",    // the page's bar moves the window
           "window.show_spinner",      // a busy spinner the shell draws over the page
           "window.hide_spinner",
           "opener.open_url",          // http, https, mailto and tel only
       })
    grants.push_back({std::string(kMainWindow), op});
  return Permissions(std::move(app_origin), std::move(grants));
}

// Unlike `check`, the operation is ignored: any grant whose glob matches the window is enough.
bool Permissions::is_own_page(const shell::Caller& caller) const {
  if (caller.origin.empty() || caller.origin != app_origin_) return false;
  return std::ranges::any_of(grants_, [&](const Grant& g) {
    // With flags 0, `*` also matches `/` and `.` in labels.
    return fnmatch(g.window_pattern.c_str(), caller.window_label.c_str(), 0) == 0;
  });
}

std::optional<std::string> Permissions::check(const shell::Caller& caller, std::string_view operation) const {
  if (caller.origin == app_origin_ && !caller.origin.empty()) {
    for (const Grant& g : grants_)
      if (g.operation == operation && fnmatch(g.window_pattern.c_str(), caller.window_label.c_str(), 0) == 0)
        return std::nullopt;
  }
  // The same text is returned whether the origin, the window or the operation failed.
  return "Command " + std::string(operation) + " not allowed by ACL";
}

std::string origin_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only URLs with `://` have an origin, so `mailto:x` and `file:/x` give an empty result.
  if (url.substr(colon, 3) != "://") return {};
  const std::string_view rest = url.substr(colon + 3);
  const auto end = rest.find_first_of("/?#");
  std::string authority(rest.substr(0, end));
  if (authority.empty()) return {};
  for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme + "://" + authority;
}

}  // namespace vorlint::host
