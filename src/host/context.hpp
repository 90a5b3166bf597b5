#pragma once
// The application context: the configuration fixed at build time, the page's
// files and the page's permissions. Built once at start-up, never changed.
#include <string>

#include "host/assets.hpp"
#include "host/permissions.hpp"
#include "shell/shell.hpp"

namespace vorlint::host {

inline constexpr std::string_view kPageScheme = "vorlint";
inline constexpr std::string_view kPageOrigin = "vorlint://app";
inline constexpr std::string_view kMessageHandler = "vorlint";

struct Context {
  shell::AppConfig app;  // everything but the user script, which needs the shell's file URL base
  AssetTable assets;
  Permissions permissions;
};

// `dev_url`: load the page from this development server instead of the
// compiled-in files (empty in release builds).
Context build_context(AssetTable assets, const std::string& dev_url);

}  // namespace vorlint::host
