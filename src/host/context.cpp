/*
 * Builds the start-up Context. With an empty dev_url the page loads from the app's own scheme and
 * must have /index.html among its assets; otherwise it loads from dev_url. Permissions are granted
 * to the start URL's origin, and a start URL with no origin throws.
 */
#include "host/context.hpp"

#include <stdexcept>

namespace vorlint::host {

Context build_context(AssetTable assets, const std::string& dev_url) {
  shell::AppConfig app{
      .app_id = "se.vorlint.Vorlint",
      .name = "vorlint",
      .version = "0.1.0",
      .window = {.label = "main", .title = "", .width = 800, .height = 600, .min_width = 600, .min_height = 480},
      .page_scheme = dev_url.empty() ? std::string(kPageScheme) : std::string(),
      .start_url = dev_url.empty() ? std::string(kPageOrigin) + "/index.html" : dev_url,
      .user_script = {},
      .message_handler = std::string(kMessageHandler),
  };
  if (dev_url.empty() && !find_asset(assets, "/index.html"))
    throw std::runtime_error("the page's files hold no /index.html");
  std::string origin = origin_of(app.start_url);
  if (origin.empty()) throw std::runtime_error("the start page " + app.start_url + " has no origin");
  return Context{std::move(app), assets, Permissions::for_page(std::move(origin))};
}

}  // namespace vorlint::host
