#include "common/text_decode.hpp"

#include <errno.h>
#include <iconv.h>
#include <uchardet/uchardet.h>

#include <memory>
#include <optional>
#include <type_traits>

#include "common/text.hpp"

namespace vorlint {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr const char* kFallback = "WINDOWS-1252";

struct Bom {
  std::string_view mark;
  const char* encoding;
  std::size_t unit;  // bytes per code unit: what to skip over an unreadable one
};

// Longest first: the UTF-32 LE mark begins with the UTF-16 LE one.
constexpr Bom kBoms[] = {
    {{"\xFF\xFE\x00\x00", 4}, "UTF-32LE", 4},
    {{"\x00\x00\xFE\xFF", 4}, "UTF-32BE", 4},
    {"\xEF\xBB\xBF", "UTF-8", 1},
    {"\xFF\xFE", "UTF-16LE", 2},
    {"\xFE\xFF", "UTF-16BE", 2},
};

// Converts with iconv; an unreadable unit becomes U+FFFD and the conversion
// goes on after it, an incomplete unit at the end becomes one U+FFFD.
// nullopt when iconv does not know the encoding.
std::optional<std::string> convert(std::string_view bytes, const char* encoding, std::size_t unit) {
  iconv_t cd = ::iconv_open("UTF-8", encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() * 2);
  char buffer[16 * 1024];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t r = ::iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    out.append(kReplacement);
    if (errno == EILSEQ && in_left > unit) {
      in += unit;
      in_left -= unit;
    } else {
      break;  // EINVAL: the text ends inside a unit
    }
  }
  ::iconv_close(cd);
  return out;
}

std::string convert_or_fallback(std::string_view bytes, const char* encoding, std::size_t unit) {
  if (auto text = convert(bytes, encoding, unit)) return std::move(*text);
  return convert(bytes, kFallback, 1).value_or(utf8_lossy(bytes));
}

// The detector's name for the encoding; empty when it has none.
std::string detect(std::string_view bytes) {
  const std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                                 &uchardet_delete);
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name ? name : "";
}

}  // namespace

std::string decode_text(std::string_view bytes) {
  for (const Bom& bom : kBoms) {
    if (!bytes.starts_with(bom.mark)) continue;
    const std::string_view rest = bytes.substr(bom.mark.size());
    if (bom.unit == 1) return utf8_lossy(rest);
    return convert_or_fallback(rest, bom.encoding, bom.unit);
  }
  const Utf8Census census = utf8_census(bytes);
  // Valid UTF-8, or UTF-8 with a stray byte among many good sequences: a
  // legacy single-byte text almost never forms valid multi-byte sequences.
  if (census.invalid == 0 || census.multibyte > census.invalid) return utf8_lossy(bytes);
  const std::string name = detect(bytes);
  // As on the web, a Latin-1 label reads as Windows-1252, its superset: the
  // bytes 0x80-0x9F are its quotes and dashes, not control characters.
  if (name.empty() || name == "ASCII" || name == "ISO-8859-1") return convert_or_fallback(bytes, kFallback, 1);
  if (name == "UTF-8") return utf8_lossy(bytes);
  const std::size_t unit = name.starts_with("UTF-32") ? 4 : name.starts_with("UTF-16") ? 2 : 1;
  return convert_or_fallback(bytes, name.c_str(), unit);
}

}  // namespace vorlint
