#pragma once
// Which of the page's files in the run folder can still be needed. Every edit
// renders a new proxy (an hour of 1080p makes about 700 MB), so older ones are
// removed as soon as nothing can use them: never the newest render, never the
// proxy the video element is reading, never a script an export still reads.
// Only files directly inside the run folder are ever removed; the page has no
// way to remove anything itself.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/dispatcher.hpp"

namespace vorlint::host {

class TempFiles {
 public:
  explicit TempFiles(std::string folder);

  // A render of `proxy` from `script` has ended, successfully or not. Renders
  // end in the order the page started them (one serial worker).
  void render_ended(const std::string& script, const std::string& proxy);
  // The video element now reads `path` (the file server saw it asked for).
  void showing(const std::string& path);
  void export_started(const std::string& script);
  void export_ended(const std::string& script);

 private:
  void sweep();
  [[nodiscard]] bool in_folder(const std::string& path) const;
  [[nodiscard]] bool used(const std::string& path) const;

  const std::string folder_;
  std::mutex mutex_;
  struct Render {
    std::string script;
    std::string proxy;
  };
  std::vector<Render> renders_;  // oldest first; the last is the newest
  std::string shown_;
  std::map<std::string, int> exporting_;  // script path -> exports reading it
};

// `commands` with the renders and exports reported to `files`.
Commands tracking(Commands commands, TempFiles& files);

}  // namespace vorlint::host
