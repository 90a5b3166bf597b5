/*
 * Connects the shell to the core. The constructor builds the temporary-file tracker, a dispatcher
 * that posts its tasks through the platform and reports events through `emit`, and the bridge that
 * checks and routes the page's requests. It also starts decoding the start document on a thread of
 * its own. Page requests go to the bridge, file requests are looked up and decompressed, and
 * drag-and-drop and dispatcher events reach the page as evaluated scripts.
 */
#include "host/app.hpp"

#include "host/page_script.hpp"

namespace vorlint::host {

// Members are built in declaration order, so `temp_files_` exists before `dispatcher_` is built
// from it, and `dispatcher_` before `bridge_` takes it.
App::App(const Context& context, shell::Platform& platform, Commands commands, const std::string& run_folder)
    : context_(context),
      platform_(platform),
      temp_files_(run_folder),
      dispatcher_(
          tracking(std::move(commands), temp_files_), [&platform](std::function<void()> task) { platform.post(std::move(task)); },
          [this](std::string_view event, const std::string& payload) { emit(event, payload); }),
      bridge_(context.permissions, dispatcher_, platform, run_folder, platform.text_channel()),
      start_asset_(find_asset(context.assets, "/")) {
  // Decoding it takes a few milliseconds that the page's load would otherwise
  // wait for.
  if (start_asset_)
    start_bytes_ =
        std::async(std::launch::async, [asset = start_asset_] { return brotli_decompress(asset->compressed); });
}

void App::request(const shell::Caller& caller, nlohmann::json message, std::shared_ptr<shell::Reply> reply) {
  // The reply is held by the callback, so it stays alive until the bridge answers: resolved with
  // the value or rejected with the error text.
  bridge_.handle(caller, std::move(message), [reply](const Outcome& outcome) {
    if (outcome)
      reply->resolve(*outcome);
    else
      reply->reject(outcome.error());
  });
}

shell::Resource App::resource(std::string_view path) {
  const Asset* asset = find_asset(context_.assets, path);
  if (!asset) return {"text/plain", "not found"};
  // `get()` leaves the future invalid, so only the first request for the start document takes the
  // early result; every later one decompresses again.
  auto bytes =
      asset == start_asset_ && start_bytes_.valid() ? start_bytes_.get() : brotli_decompress(asset->compressed);
  // A decompression failure is served as a plain-text body holding the error.
  if (!bytes) return {"text/plain", bytes.error()};
  return {std::string(mime_type_for(asset->path)), std::move(*bytes)};
}

void App::drag_drop(const shell::DragDrop& event) {
  static constexpr const char* kKinds[] = {"enter", "over", "drop", "leave"};
  // The event kind's integer value indexes `kKinds`, so this array's order has to match the order
  // of the drag kinds.
  const nlohmann::json payload{{"kind", kKinds[static_cast<int>(event.kind)]}, {"paths", event.paths}};
  emit("drag-drop", json_text(payload));
}

void App::new_window(const std::string& url) {
  // Never a second window: addresses the system can open go to its default handler.
  if (is_openable_url(url)) (void)platform_.open_url(url);
}

void App::media_opened(const std::string& path) { temp_files_.showing(path); }

// Blocks the calling thread until the dispatcher reports that its exports are done.
void App::finish() { dispatcher_.wait_for_exports(); }

void App::emit(std::string_view event, const std::string& payload_json) {
  platform_.evaluate_script(event_script(event, payload_json));
}

}  // namespace vorlint::host
