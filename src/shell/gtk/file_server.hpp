#pragma once
// Loopback HTTP server that lets the web view's media element play local
// files (its media player loads nothing from custom schemes). Bound to
// 127.0.0.1 on an ephemeral port; every URL carries a random per-run token and
// the Host header must name this server, so other local programs and web
// pages cannot read files through it. Runs on its own thread and streams
// every response in bounded chunks.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace vorlint::shell::gtk {

class FileServer {
 public:
  // Called on the server's thread with the path of a file asked for, each time
  // it differs from the one asked for before.
  using OpenedHandler = std::function<void(std::string path)>;

  // A connection with nothing read or written for `idle_seconds` is closed, so
  // that clients which went away (or stopped reading) hold no socket or file.
  static std::expected<std::unique_ptr<FileServer>, std::string> start(OpenedHandler on_opened = {},
                                                                       unsigned idle_seconds = 30);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // "http://127.0.0.1:<port>/<token>/": append the percent-encoded absolute path.
  [[nodiscard]] std::string url_base() const;
  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] const std::string& token() const;

  struct State;

 private:
  explicit FileServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorlint::shell::gtk
