/*
 * Tracks which scripts and proxies in the run folder are still needed and unlinks the rest. Every
 * entry point takes the one mutex. render_ended and showing then sweep older renders, while
 * export_ended removes its script directly once the last export reading it ends. tracking() wraps
 * the render and export commands so that each one reports itself here.
 */
#include "host/temp_files.hpp"

#include <unistd.h>

#include <algorithm>

namespace vorlint::host {

TempFiles::TempFiles(std::string folder) : folder_(std::move(folder)) {}

void TempFiles::render_ended(const std::string& script, const std::string& proxy) {
  std::lock_guard lock(mutex_);
  renders_.push_back({script, proxy});
  sweep();
}

void TempFiles::showing(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (path == shown_) return;
  shown_ = path;
  sweep();
}

void TempFiles::export_started(const std::string& script) {
  std::lock_guard lock(mutex_);
  ++exporting_[script];
}

void TempFiles::export_ended(const std::string& script) {
  std::lock_guard lock(mutex_);
  // Two exports of one script: the count goes from 2 to 1 and returns, then from 1 to 0, which
  // erases the entry and unlinks the script unless it is still used.
  if (--exporting_[script] > 0) return;
  exporting_.erase(script);
  if (in_folder(script) && !used(script)) ::unlink(script.c_str());
}

bool TempFiles::in_folder(const std::string& path) const {
  // With folder "/r": "/r/a.ass" passes, "/rx/c.mp4" fails the separator check, and "/r/../b.ass"
  // fails because its name holds a slash.
  if (path.size() <= folder_.size() + 1 || !path.starts_with(folder_) || path[folder_.size()] != '/') return false;
  const std::string_view name = std::string_view(path).substr(folder_.size() + 1);
  return name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Still needed: shown, read by an export, or a file of the newest render.
bool TempFiles::used(const std::string& path) const {
  if (path == shown_ || exporting_.contains(path)) return true;
  return !renders_.empty() && (renders_.back().script == path || renders_.back().proxy == path);
}

void TempFiles::sweep() {
  if (renders_.empty()) return;
  std::vector<Render> kept;
  // Stops before the last render, which is always kept.
  for (std::size_t i = 0; i + 1 < renders_.size(); ++i) {
    Render& r = renders_[i];
    for (std::string* file : {&r.script, &r.proxy}) {
      if (file->empty() || used(*file)) continue;
      if (in_folder(*file)) ::unlink(file->c_str());
      // Cleared even when outside the folder, so the path leaves tracking without being unlinked.
      file->clear();
    }
    if (!r.script.empty() || !r.proxy.empty()) kept.push_back(std::move(r));
  }
  kept.push_back(std::move(renders_.back()));
  renders_ = std::move(kept);
}

Commands tracking(Commands commands, TempFiles& files) {
  commands.render_proxy = [render = std::move(commands.render_proxy), &files](
                              const std::string& video, const std::string& ass, const std::string& out_mp4) {
    auto result = render(video, ass, out_mp4);
    files.render_ended(ass, out_mp4);
    return result;
  };
  commands.export_video = [run = std::move(commands.export_video), &files](
                              const media::ProgressEmitter& emit, const std::string& video, const std::string& ass,
                              const std::string& out_path, const std::string& format, const std::string& variant,
                              double duration) {
    files.export_started(ass);
    struct Ended {
      TempFiles& files;
      const std::string& ass;
      // Runs as the call returns or throws, so the count never stays raised.
      ~Ended() { files.export_ended(ass); }
    } ended{files, ass};
    return run(emit, video, ass, out_path, format, variant, duration);
  };
  return commands;
}

}  // namespace vorlint::host
