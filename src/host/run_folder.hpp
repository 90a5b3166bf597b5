#pragma once
// This run's private folder inside the system's temporary folder: the page's
// scripts and proxies live here, so they never meet another run's or another
// user's files, and no name in it can be planted by anyone else.
#include <expected>
#include <string>

namespace vorlint::host {

class RunFolder {
 public:
  // Removes the folders of our own runs that ended without removing theirs
  // (a crash, a kill), then creates "<system temp>/vorlint-XXXXXX" with mode
  // 0700 and holds a lock inside it for as long as this process lives.
  static std::expected<RunFolder, std::string> create(const std::string& system_temp);
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&&) = delete;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder();

  [[nodiscard]] const std::string& path() const { return path_; }

  // The folder and everything in it; at the end of a normal run.
  void remove();

 private:
  RunFolder(std::string path, int lock_fd);
  std::string path_;
  int lock_fd_ = -1;
};

// $TMPDIR when set, otherwise /tmp; without a trailing separator.
std::string system_temp_dir();

// Removes every folder in `system_temp` that a run of ours left behind: named
// as ours, owned by this user, a real folder (not a link), with a lock file
// that no live process holds. Another user's folders and live runs stay.
void remove_stale_run_folders(const std::string& system_temp);

}  // namespace vorlint::host
