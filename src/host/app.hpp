#pragma once
// The core as the shell sees it: answers the page's requests, serves its
// files and forwards drag-and-drop to it as events.
#include <expected>
#include <future>
#include <memory>
#include <string>

#include "host/bridge.hpp"
#include "host/context.hpp"
#include "host/dispatcher.hpp"
#include "host/temp_files.hpp"
#include "shell/shell.hpp"

namespace vorlint::host {

class App final : public shell::PageHost {
 public:
  // `run_folder`: this run's private folder (the page's temporary directory).
  App(const Context& context, shell::Platform& platform, Commands commands, const std::string& run_folder);

  void request(const shell::Caller& caller, nlohmann::json message, std::shared_ptr<shell::Reply> reply) override;
  shell::Resource resource(std::string_view path) override;
  void drag_drop(const shell::DragDrop& event) override;
  void new_window(const std::string& url) override;
  void media_opened(const std::string& path) override;

  // After the window has closed: returns once every running export has landed.
  void finish();

  // UI thread: delivers an event to the page's listeners.
  void emit(std::string_view event, const std::string& payload_json);

 private:
  const Context& context_;
  shell::Platform& platform_;
  TempFiles temp_files_;
  Dispatcher dispatcher_;
  Bridge bridge_;
  // The start document, decoded on a thread of its own from construction on,
  // while the shell starts its toolkit; the first request for it takes this.
  const Asset* start_asset_ = nullptr;
  std::future<std::expected<std::string, std::string>> start_bytes_;
};

}  // namespace vorlint::host
