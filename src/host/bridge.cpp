#include "host/bridge.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/text_decode.hpp"

namespace vorlint::host {
namespace {

using nlohmann::json;

constexpr std::array<ArgKey, 1> kPathArg{{{"path", ArgType::text}}};
constexpr std::array<ArgKey, 1> kEventArg{{{"event", ArgType::text}}};
constexpr std::array<ArgKey, 1> kUrlArg{{{"url", ArgType::text}}};
constexpr std::array<ArgKey, 2> kSizeArgs{{{"width", ArgType::number}, {"height", ArgType::number}}};
constexpr std::array<ArgKey, 7> kSpinnerArgs{{{"x", ArgType::number},
                                              {"y", ArgType::number},
                                              {"size", ArgType::number},
                                              {"border", ArgType::number},
                                              {"turnSeconds", ArgType::number},
                                              {"track", ArgType::text},
                                              {"arc", ArgType::text}}};

// Texts the page sent ahead on the side path stand in `args` as {"$text": id};
// each is put back in its place, moved rather than copied.
std::expected<void, std::string> take_sent_texts(std::string_view command, json& args, shell::TextChannel* texts) {
  if (!args.is_object()) return {};
  for (auto& [key, value] : args.items()) {
    if (!value.is_object() || value.size() != 1 || !value.contains("$text") || !value["$text"].is_string()) continue;
    std::optional<std::string> text = texts ? texts->take(value["$text"].get_ref<const std::string&>()) : std::nullopt;
    if (!text)
      return std::unexpected("invalid args `" + key + "` for command `" + std::string(command) +
                             "`: the text sent for it did not arrive");
    value = std::move(*text);
  }
  return {};
}

}  // namespace

Bridge::Bridge(const Permissions& permissions, Dispatcher& dispatcher, shell::PageServices& services,
               std::string temp_dir, shell::TextChannel* texts)
    : permissions_(permissions),
      dispatcher_(dispatcher),
      services_(services),
      temp_dir_(std::move(temp_dir)),
      texts_(texts) {}

void Bridge::handle(const shell::Caller& caller, json request, Responder respond) {
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    respond(std::unexpected("invalid request"));
    return;
  }
  const std::string name = request["cmd"].get<std::string>();
  // Moved, never copied: the arguments can hold a script of tens of megabytes.
  json args = request.contains("args") ? std::move(request["args"]) : json::object();
  if (auto taken = take_sent_texts(name, args, texts_); !taken) {
    respond(std::unexpected(taken.error()));
    return;
  }

  if (is_service_request(name)) {
    if (auto refused = permissions_.check(caller, name)) {
      respond(std::unexpected(*refused));
      return;
    }
    service(name, args, std::move(respond));
    return;
  }
  // The core's commands need no grant, but only the app's own page may call them.
  if (!permissions_.is_own_page(caller)) {
    respond(std::unexpected("Command " + name + " not allowed by ACL"));
    return;
  }
  if (!dispatcher_.dispatch(name, std::move(args), respond)) respond(std::unexpected("Command " + name + " not found"));
}

void Bridge::service(const std::string& name, const json& args, Responder respond) {
  const auto fail = [&](const std::string& error) { respond(std::unexpected(error)); };
  if (name == "fs.read_text_file") {
    auto a = read_args(name, kPathArg, args);
    if (!a) return fail(a.error());
    // Off the UI thread: the file may be large or slow to read.
    dispatcher_.run_blocking(
        [path = std::get<std::string>((*a)[0]), texts = texts_] { return read_text_file(path, texts); },
        std::move(respond));
  } else if (name == "path.temp_dir") {
    respond(json_text(temp_dir_));
  } else if (name == "event.listen" || name == "event.unlisten") {
    auto a = read_args(name, kEventArg, args);
    if (!a) return fail(a.error());
    respond("null");
  } else if (name == "window.inner_size") {
    const shell::InnerSize size = services_.inner_size();
    respond(json_text(json{{"width", size.width}, {"height", size.height}}));
  } else if (name == "window.scale_factor") {
    respond(json_text(services_.scale_factor()));
  } else if (name == "window.set_size") {
    auto a = read_args(name, kSizeArgs, args);
    if (!a) return fail(a.error());
    services_.set_size(std::get<double>((*a)[0]), std::get<double>((*a)[1]));
    respond("null");
  } else if (name == "window.show_spinner") {
    auto a = read_args(name, kSpinnerArgs, args);
    if (!a) return fail(a.error());
    const auto n = [&](std::size_t i) { return std::get<double>((*a)[i]); };
    const shell::Spinner spinner{n(0), n(1), n(2), n(3), n(4), std::get<std::string>((*a)[5]),
                                 std::get<std::string>((*a)[6])};
    // A box the shell could not draw sensibly is refused rather than guessed at.
    const bool drawable = std::isfinite(spinner.x) && std::isfinite(spinner.y) && spinner.size > 0 &&
                          spinner.size <= 1024 && spinner.border >= 0 && spinner.border <= spinner.size / 2 &&
                          spinner.turn_seconds > 0 && spinner.turn_seconds <= 60;
    if (!drawable) return fail("invalid args for command `window.show_spinner`: not a spinner the window can draw");
    services_.show_spinner(spinner);
    respond("null");
  } else if (name == "window.hide_spinner") {
    services_.hide_spinner();
    respond("null");
  } else if (name == "window.start_dragging") {
    services_.start_dragging();
    respond("null");
  } else if (name == "opener.open_url") {
    auto a = read_args(name, kUrlArg, args);
    if (!a) return fail(a.error());
    const std::string& url = std::get<std::string>((*a)[0]);
    if (!is_openable_url(url)) return fail("not allowed to open url " + url);
    if (auto opened = services_.open_url(url); !opened) return fail(opened.error());
    respond("null");
  } else {
    // Granted but not offered by this shell.
    fail("Command " + name + " not found");
  }
}

Outcome read_text_file(const std::string& path, shell::TextChannel* texts) {
  auto bytes = read_regular_file(path, kTextFileLimit);
  if (!bytes) return std::unexpected(os_error_text(bytes.error()));
  std::string text = decode_text(*bytes);
  bytes->clear();
  bytes->shrink_to_fit();
  // A long file's text is fetched by the page from the side path: as a message
  // it would be escaped into JSON here, then copied and converted on the main
  // threads of both processes and parsed again in the page.
  if (texts && text.size() >= kLargeText) {
    if (auto id = texts->offer(std::move(text))) return json_text(json{{"$text", *id}});
    return std::unexpected("the text could not be handed over");
  }
  return json_text(text);
}

bool is_openable_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

}  // namespace vorlint::host
