/*
 * UTF-8 handling built on one validator, valid_sequence, which each public function walks:
 * utf8_lossy copies good sequences and writes one U+FFFD per maximal bad prefix, utf8_census
 * counts both kinds, is_valid_utf8 stops at the first bad one, and trim decodes each code point to
 * test for white space.
 */
#include "common/text.hpp"

#include <cstring>

namespace vorlint {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there
// are not one. `bad` receives how many bytes form the maximal invalid prefix,
// so that each such prefix becomes exactly one U+FFFD.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // The limits reject overlong forms (lead bytes C0, C1, and E0 or F0 with a too-low second byte),
  // surrogates (ED above 9F) and code points beyond U+10FFFF (F4 above 8F).
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // bad grows with each accepted byte; e.g. E2 82 41 fails at the third byte with bad = 2, so E2
  // 82 becomes one U+FFFD and 41 is read again as 'A'. A sequence cut off by the end also returns
  // 0 with bad covering the bytes present.
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char t = b(i + k);
    const unsigned char l = (k == 1) ? lo : 0x80;
    const unsigned char h = (k == 1) ? hi : 0xBF;
    if (t < l || t > h) return 0;
    bad = k + 1;
  }
  return need;
}

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Expects a length that valid_sequence has already accepted at i.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (len) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = valid_sequence(bytes, i, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

Utf8Census utf8_census(std::string_view bytes) {
  Utf8Census census;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = valid_sequence(bytes, i, bad);
    if (len > 1) ++census.multibyte;
    if (!len) ++census.invalid;
    // Skipping the whole bad prefix counts each broken sequence once.
    i += len ? len : bad;
  }
  return census;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = valid_sequence(bytes, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    // A CR is dropped only just before an LF; the bound keeps the line "\r" from underrunning
    // start.
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

std::string last_lines(std::string_view text, std::size_t count) {
  const auto lines = split_lines(text);
  // A count of 0 yields an empty string.
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (std::size_t k = first; k < lines.size(); ++k) {
    if (k != first) out.push_back('\n');
    out += lines[k];
  }
  return out;
}

std::string trim(std::string_view text) {
  // Walk code points so that multi-byte white space (U+00A0, U+3000, ...) counts.
  std::size_t begin = 0, end = text.size();
  std::size_t i = 0;
  bool leading = true;
  std::size_t last_non_space_end = 0;
  while (i < text.size()) {
    std::size_t bad = 0;
    std::size_t len = valid_sequence(text, i, bad);
    // Bytes that are not valid UTF-8 never count as space, so trim keeps them.
    const bool space = len && is_white_space(decode_at(text, i, len));
    if (!len) len = bad;
    if (leading) {
      if (space) {
        begin = i + len;
      } else {
        leading = false;
      }
    }
    if (!space) last_non_space_end = i + len;
    i += len;
  }
  // Empty or all-space input gives an empty string.
  if (leading) return {};
  end = last_non_space_end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace vorlint
