// write_ass: the page's subtitle script onto disk, byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.hpp"
#include "media/commands.hpp"

namespace vorlint::media {
namespace {

std::unexpected<std::string> write_failed(int err) {
  return std::unexpected("Kunde inte skriva ASS-fil: " + os_error_text(err));
}

}  // namespace

Result<std::string> write_ass(const std::string& content, const std::string& out_path) {
  if (out_path.find('\0') != std::string::npos) return write_failed(EINVAL);
  const int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return write_failed(errno);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return write_failed(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // A network file system may report a failed write only now.
  if (::close(fd) != 0 && errno != EINTR) return write_failed(errno);
  return out_path;
}

}  // namespace vorlint::media
