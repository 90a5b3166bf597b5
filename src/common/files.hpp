#pragma once
// Reading files the page names, and checking paths before a tool gets them.
// A name from outside may point at a FIFO, a device or a folder; none of these
// may block a thread or grow a buffer without end.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace vorlint {

// Far above any subtitle file; a larger file was dropped by mistake.
inline constexpr std::size_t kTextFileLimit = 64 * 1024 * 1024;

// Why `path` names something other than a regular file, as an errno value:
// EINVAL when it holds a NUL byte (no such path exists, and the part before it
// names another file), EISDIR for a folder, EINVAL for a FIFO, device or socket.
// Nothing when it is a regular file or when it cannot be looked up at all
// (a missing file is for the caller to report in its own words).
std::optional<int> special_file_error(const std::string& path);

// The bytes of a regular file of at most `limit` bytes, or the errno of the
// failure: as special_file_error, the OS's own errors, and EFBIG beyond the
// limit. Never blocks on a FIFO or device: they are refused before reading.
std::expected<std::string, int> read_regular_file(const std::string& path, std::size_t limit);

}  // namespace vorlint
