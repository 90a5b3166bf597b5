#include "common/text_decode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorlint {
namespace {

// The code points of `text` (Latin-1 and ASCII letters only, one byte each in
// the literal below) in a fixed-width encoding of `width` bytes, with the
// byte order given; `bom` puts U+FEFF first.
std::string encode(std::u32string_view text, int width, bool little_endian, bool bom) {
  std::u32string all = bom ? U"\uFEFF" : U"";
  all += text;
  std::string out;
  for (const char32_t c : all) {
    for (int k = 0; k < width; ++k) {
      const int shift = 8 * (little_endian ? k : width - 1 - k);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  }
  return out;
}

constexpr std::u32string_view kCue =
    U"1\r\n00:00:01,000 --> 00:00:02,000\r\nVad g\u00F6r du h\u00E4r?\r\nJag v\u00E4ntar p\u00E5 t\u00E5get.\r\n";
constexpr std::string_view kCueUtf8 =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nVad g\xC3\xB6r du h\xC3\xA4r?\r\n"
    "Jag v\xC3\xA4ntar p\xC3\xA5 t\xC3\xA5get.\r\n";

std::string windows_1252(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) out += static_cast<char>(c);  // Latin-1 letters share their bytes
  return out;
}

TEST(DecodeText, EncodingsOfOneCue) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", std::string(kCueUtf8)},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + std::string(kCueUtf8)},
      {"UTF-16 LE with BOM", encode(kCue, 2, true, true)},
      {"UTF-16 BE with BOM", encode(kCue, 2, false, true)},
      {"UTF-32 LE with BOM", encode(kCue, 4, true, true)},
      {"UTF-32 BE with BOM", encode(kCue, 4, false, true)},
      {"Windows-1252", windows_1252(kCue)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes), kCueUtf8) << c.name;
}

TEST(DecodeText, LegacySwedishTextOfSeveralCues) {
  // Enough text for the detector to weigh: the letters it sees in Swedish.
  const std::string latin1 =
      "1\r\n00:00:01,000 --> 00:00:03,000\r\nVad g\xF6r du h\xE4r?\r\n\r\n"
      "2\r\n00:00:04,000 --> 00:00:06,000\r\nJag v\xE4ntar p\xE5 t\xE5get till G\xF6teborg.\r\n\r\n"
      "3\r\n00:00:07,000 --> 00:00:09,000\r\n\xC5h, det \xE4r f\xF6rsenat \xE4nnu en g\xE5ng \x96 typiskt!\r\n";
  const std::string want =
      "1\r\n00:00:01,000 --> 00:00:03,000\r\nVad g\xC3\xB6r du h\xC3\xA4r?\r\n\r\n"
      "2\r\n00:00:04,000 --> 00:00:06,000\r\nJag v\xC3\xA4ntar p\xC3\xA5 t\xC3\xA5get till G\xC3\xB6teborg.\r\n\r\n"
      "3\r\n00:00:07,000 --> 00:00:09,000\r\n\xC3\x85h, det \xC3\xA4r f\xC3\xB6rsenat \xC3\xA4nnu en g\xC3\xA5ng "
      "\xE2\x80\x93 typiskt!\r\n";
  EXPECT_EQ(decode_text(latin1), want);
}

TEST(DecodeText, LongUtf8WithOneStrayByteStaysUtf8) {
  std::string text;
  for (int i = 1; i <= 200; ++i) {
    text += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,000\nS\xC3\xA5 h\xC3\xA4r g\xC3\xB6r vi.\n\n";
  }
  std::string broken = text;
  broken.insert(broken.size() / 2, "\xE9");  // one Latin-1 letter saved into the UTF-8 file
  std::string want = text;
  want.insert(want.size() / 2, "\xEF\xBF\xBD");
  EXPECT_EQ(decode_text(broken), want);
}

TEST(DecodeText, NeverFails) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"empty", "", ""},
      {"a BOM alone", "\xFF\xFE", ""},
      {"UTF-16 LE cut inside a unit", std::string("\xFF\xFE" "A\0B", 5), "A\xEF\xBF\xBD"},
      {"UTF-16 LE with a lone surrogate", std::string("\xFF\xFE" "A\0\x00\xD8" "B\0", 8),
       "A\xEF\xBF\xBD" "B"},
      {"UTF-32 BE beyond U+10FFFF", std::string("\x00\x00\xFE\xFF\x00\x11\x00\x00\x00\x00\x00" "A", 12),
       "\xEF\xBF\xBD" "A"},
      // The five bytes Windows-1252 leaves undefined still give a character each.
      {"undefined Windows-1252 bytes", "a\x81" "b\x8D" "c", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes), c.want) << c.name;
}

}  // namespace
}  // namespace vorlint
