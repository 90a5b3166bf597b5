#pragma once
// Loopback HTTP server that lets the web view's media element play local
// files (its media player loads nothing from custom schemes), and the page's
// side path for large texts (`TextChannel`: "in/<id>" takes a POST, "out/<id>"
// answers a GET once; only the page's origin may read their answers). Bound to
// 127.0.0.1 on an ephemeral port; every URL carries a random per-run token and
// the Host header must name this server, so other local programs and web
// pages cannot read files through it. Runs on its own thread and streams
// every file in bounded chunks.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace vorlint::shell::gtk {

class FileServer final : public shell::TextChannel {
 public:
  // Called on the server's thread with the path of a file asked for, each time
  // it differs from the one asked for before.
  using OpenedHandler = std::function<void(std::string path)>;

  // A connection with nothing read or written for `idle_seconds` is closed, so
  // that clients which went away (or stopped reading) hold no socket or file.
  static std::expected<std::unique_ptr<FileServer>, std::string> start(OpenedHandler on_opened = {},
                                                                       unsigned idle_seconds = 30);
  ~FileServer() override;
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  [[nodiscard]] std::uint16_t port() const;
  [[nodiscard]] const std::string& token() const;

  // The origin whose pages may send and fetch texts ("scheme://host[:port]").
  void allow_origin(std::string origin);

  // "http://127.0.0.1:<port>/<token>/": append the percent-encoded absolute
  // path of a file, or "in/<id>" and "out/<id>" for texts.
  [[nodiscard]] std::string url_base() const override;
  std::optional<std::string> take(std::string_view id) override;
  std::optional<std::string> offer(std::string text) override;

  struct State;

 private:
  explicit FileServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorlint::shell::gtk
