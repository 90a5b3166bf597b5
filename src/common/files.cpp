#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vorlint {
namespace {

int kind_error(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

std::optional<int> special_file_error(const std::string& path) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (const int err = kind_error(st)) return err;
  return std::nullopt;
}

std::expected<std::string, int> read_regular_file(const std::string& path, std::size_t limit) {
  if (path.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  // Looked at before opening: opening some devices already does something.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  if (const int err = kind_error(st)) return std::unexpected(err);
  // Non-blocking, in case it was swapped for a FIFO in between; checked again on
  // what was actually opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const auto fail = [fd](int err) {
    ::close(fd);
    return std::unexpected(err);
  };
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (const int err = kind_error(st)) return fail(err);
  if (static_cast<std::uint64_t>(st.st_size) > limit) return fail(EFBIG);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // The size said little (a file growing while read, or one of the kernel's
    // files that report none): the limit holds for what is read.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return fail(EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace vorlint
