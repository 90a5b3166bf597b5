/*
 * Gives each run a private folder under the system temp folder and clears out folders that earlier
 * runs left behind. A folder counts as live while some process holds an exclusive flock on its
 * .lock file. create() sweeps stale folders first, then makes the new folder with mkdtemp and
 * takes its lock. The destructor only releases the lock; remove() deletes the files.
 */
#include "host/run_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "common/text.hpp"

namespace vorlint::host {
namespace {

constexpr std::string_view kPrefix = "vorlint-";
constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX
constexpr const char* kLockName = "/.lock";

bool named_as_ours(std::string_view name) {
  // The name must be exactly the prefix plus six characters: "vorlint-a1b2c3" (14 characters)
  // passes, "vorlint-longer-name" does not.
  return name.size() == kPrefix.size() + kRandomPart && name.starts_with(kPrefix);
}

// The lock file of a folder, locked without waiting; -1 when it cannot be
// (missing, or held by a live run).
int try_lock(const std::string& folder) {
  const int fd = ::open((folder + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // Non-blocking, so a lock held by a live run fails at once instead of stalling the sweep.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string system_temp_dir() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void remove_stale_run_folders(const std::string& system_temp) {
  DIR* dir = ::opendir(system_temp.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!named_as_ours(entry->d_name)) continue;
    const std::string folder = system_temp + "/" + entry->d_name;
    struct stat st{};
    // lstat is used so a symlink is never followed; only folders owned by this user with exactly
    // mkdtemp's 0700 qualify.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700)
      continue;
    const int lock = try_lock(folder);
    if (lock < 0) continue;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::close(lock);
  }
  ::closedir(dir);
}

std::expected<RunFolder, std::string> RunFolder::create(const std::string& system_temp) {
  remove_stale_run_folders(system_temp);
  std::string path = system_temp + "/" + std::string(kPrefix) + std::string(kRandomPart, 'X');
  if (!::mkdtemp(path.data()))
    return std::unexpected("cannot create a folder in " + system_temp + ": " + os_error_text(errno));
  const int fd = ::open((path + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close and remove_all can overwrite errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return std::unexpected("cannot lock " + path + ": " + os_error_text(err));
  }
  return RunFolder(std::move(path), fd);
}

RunFolder::RunFolder(std::string path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}

// Setting the source's fd to -1 keeps its destructor from releasing the lock that this object now
// owns.
RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_fd_(std::exchange(other.lock_fd_, -1)) {}

RunFolder::~RunFolder() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void RunFolder::remove() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vorlint::host
