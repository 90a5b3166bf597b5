#pragma once
// Every request of the page arrives here as {"cmd": name, "args": {...}}.
// Shell operations ("<service>.<operation>") pass the permission check and run
// here; every other name goes to the command dispatcher.
#include <string>

#include "host/dispatcher.hpp"
#include "host/permissions.hpp"
#include "shell/shell.hpp"

namespace vorlint::host {

// Texts of this many characters or more go between the page and the core on
// the shell's side path (`shell::TextChannel`) where it has one.
inline constexpr std::size_t kLargeText = 1u << 20;

class Bridge {
 public:
  // `temp_dir`: this run's folder, the page's temporary directory. `texts`:
  // the shell's side path for large texts, or null.
  Bridge(const Permissions& permissions, Dispatcher& dispatcher, shell::PageServices& services,
         std::string temp_dir, shell::TextChannel* texts = nullptr);

  // UI thread. The responder is called exactly once, on the UI thread.
  void handle(const shell::Caller& caller, nlohmann::json request, Responder respond);

 private:
  void service(const std::string& name, const nlohmann::json& args, Responder respond);

  const Permissions& permissions_;
  Dispatcher& dispatcher_;
  shell::PageServices& services_;
  const std::string temp_dir_;
  shell::TextChannel* texts_;
};

// A regular file of at most 64 MiB as UTF-8, invalid sequences replaced;
// errors as the OS's text. FIFOs, devices and folders fail at once. With
// `texts`, a text of `kLargeText` bytes or more is offered there and the
// answer is {"$text": id}.
Outcome read_text_file(const std::string& path, shell::TextChannel* texts = nullptr);

// Whether the system handler may be asked to open `url` (http, https, mailto, tel).
bool is_openable_url(std::string_view url);

}  // namespace vorlint::host
