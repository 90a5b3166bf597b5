#pragma once
// Turns the bytes of a text file into UTF-8, whatever encoding a user's editor
// saved it in. Subtitle files arrive as UTF-8, as UTF-16 or UTF-32 from
// Windows editors (with a byte-order mark), and as single-byte legacy text
// (Windows-1252, ISO-8859-x) from older sources.
#include <string>
#include <string_view>

namespace vorlint {

// The bytes as UTF-8 text, without a byte-order mark. Never fails:
// 1. a byte-order mark decides (UTF-32 marks are checked before the UTF-16
//    marks they begin with);
// 2. valid UTF-8 stays as it is, and so does text that is plainly UTF-8 with a
//    few broken bytes (each of those becomes U+FFFD);
// 3. anything else goes to the charset detector, and falls back to
//    Windows-1252 when the detector has no answer.
// Bytes the chosen encoding cannot read become U+FFFD.
std::string decode_text(std::string_view bytes);

}  // namespace vorlint
