/*
 * Looks up external tools by name: first in the given folders in order, then by asking a login
 * shell. Each answer, present or absent, is remembered in a cache keyed by name. find_binary uses
 * one process-wide cache and the system's folders and shell, both built on first use. The lock
 * guards only the read and the store, so two threads asking at once for the same uncached name may
 * both search, and the later store replaces the earlier one.
 */
#include "media/tool_locator.hpp"

#include <sys/stat.h>

#include "common/text.hpp"
#include "media/commands.hpp"
#include "media/process.hpp"
#include "shell/defaults.hpp"

namespace vorlint::media {
namespace {

std::optional<std::string> search(const LocatorPaths& paths, const std::string& name) {
  for (const auto& dir : paths.dirs) {
    const std::string candidate = dir + name;
    struct stat st;
    // stat follows links: a dangling link does not count, any existing entry does.
    if (::stat(candidate.c_str(), &st) == 0) return candidate;
  }
  // Only a shell that starts and exits 0 gives an answer; its output is decoded, trimmed and
  // returned as it is, whether or not it is a path.
  auto shell = run_captured(paths.shell, {"-lc", "command -v " + name});
  if (!shell || !shell->succeeded()) return std::nullopt;
  std::string answer = trim(utf8_lossy(shell->out));
  if (answer.empty()) return std::nullopt;
  return answer;
}

}  // namespace

const LocatorPaths& default_locator_paths() {
  // A function-local static is built once, on the first call and thread-safely, from the home
  // folder and login shell seen at that moment.
  static const LocatorPaths paths{shell::tool_folders(shell::user_home()), shell::user_login_shell()};
  return paths;
}

std::string ffmpeg_not_found() { return "Hittar inte ffmpeg. " + std::string(shell::ffmpeg_install_hint()); }

BinaryCache& binary_cache() {
  static BinaryCache cache;
  return cache;
}

std::optional<std::string> find_binary_in(BinaryCache& cache, const LocatorPaths& paths, const std::string& name) {
  {
    std::lock_guard guard(cache.lock);
    if (auto hit = cache.answers.find(name); hit != cache.answers.end()) return hit->second;
  }
  auto answer = search(paths, name);
  std::lock_guard guard(cache.lock);
  cache.answers[name] = answer;
  return answer;
}

std::optional<std::string> find_binary(const std::string& name) {
  return find_binary_in(binary_cache(), default_locator_paths(), name);
}

}  // namespace vorlint::media
