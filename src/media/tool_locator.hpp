#pragma once
// Finding ffmpeg, ffprobe and fc-list. The core never trusts its own PATH (an
// app started from the desktop has a minimal one): it looks in the usual
// install folders and then asks the user's login shell. Every answer, found or
// not, is remembered for the life of the process.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlint::media {

struct BinaryCache {
  std::mutex lock;
  std::unordered_map<std::string, std::optional<std::string>> answers;
};

struct LocatorPaths {
  std::vector<std::string> dirs;  // each with its trailing slash, searched in order
  std::string shell;              // asked with "-lc" "command -v <name>" when no folder has the tool
};

// The folders and shell used in production: this system's, for the user
// running the process.
const LocatorPaths& default_locator_paths();

// What render_proxy and the export answer when ffmpeg is nowhere, with this
// system's way to install it.
std::string ffmpeg_not_found();

// The process-wide cache behind find_binary.
BinaryCache& binary_cache();

// The lookup itself, on any cache and paths (find_binary is this with the
// production ones). The lock is held only to read and to store an answer.
std::optional<std::string> find_binary_in(BinaryCache& cache, const LocatorPaths& paths, const std::string& name);

}  // namespace vorlint::media
