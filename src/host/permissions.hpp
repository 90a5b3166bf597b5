#pragma once
// What the page may ask of the shell. The grant set is fixed when the
// application context is built; nothing is granted at run time.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace vorlint::host {

// A shell operation is requested as "<service>.<operation>", e.g.
// "window.set_size". Names without a known service prefix are the core's
// commands and go to the dispatcher.
bool is_service_request(std::string_view name);

struct Grant {
  std::string window_pattern;  // glob over window labels
  std::string operation;       // "<service>.<operation>"
};

class Permissions {
 public:
  Permissions(std::string app_origin, std::vector<Grant> grants);

  // The grants of the app's own page in window "main": only what the page uses.
  static Permissions for_page(std::string app_origin);

  // The caller is the app's own page shown in a window the grant names.
  [[nodiscard]] bool is_own_page(const shell::Caller& caller) const;

  // nullopt when allowed, otherwise "Command <operation> not allowed by ACL".
  [[nodiscard]] std::optional<std::string> check(const shell::Caller& caller,
                                                 std::string_view operation) const;

  [[nodiscard]] const std::string& app_origin() const { return app_origin_; }

 private:
  std::string app_origin_;
  std::vector<Grant> grants_;
};

// "scheme://authority" of an absolute URL; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace vorlint::host
