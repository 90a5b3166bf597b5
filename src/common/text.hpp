#pragma once
// Text helpers shared by every part of the core that reads tool output or
// reports an operating-system error. There is one of each on purpose.
#include <string>
#include <string_view>
#include <vector>

namespace vorlint {

// "<strerror text> (os error <N>)", the one form in which OS errors reach the page.
std::string os_error_text(int err);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// How the bytes read as UTF-8: valid sequences of two to four bytes, and
// bytes that start no valid sequence (each broken sequence counted once).
struct Utf8Census {
  std::size_t multibyte = 0;
  std::size_t invalid = 0;
};
Utf8Census utf8_census(std::string_view bytes);

// True when the bytes are valid UTF-8 as a whole.
bool is_valid_utf8(std::string_view bytes);

// Splits tool output into lines: a line ends at LF, one CR right before the LF
// is dropped, text after the last LF is a last line, an empty remainder is not.
std::vector<std::string> split_lines(std::string_view text);

// The last `count` lines of `text` (all when fewer), joined with single LFs.
std::string last_lines(std::string_view text, std::size_t count);

// Removes leading and trailing white space (ASCII and Unicode white space).
std::string trim(std::string_view text);

}  // namespace vorlint
