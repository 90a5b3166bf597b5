/*
 * Parses one HTTP Range header value against a file size into a RangeAnswer: the whole file, one
 * inclusive byte span, or unsatisfiable. The helpers trim blanks, match the unit
 * case-insensitively and parse digits strictly. Anything they reject makes resolve_range fall back
 * to the whole file rather than report an error.
 */
#include "shell/http_range.hpp"

#include <charconv>

namespace vorlint::shell {
namespace {

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> digits(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Rejects overflow past uint64 and any trailing non-digit, so "12a" or a 23-digit number yields
  // nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool starts_with_bytes_unit(std::string_view s) {
  constexpr std::string_view unit = "bytes=";
  if (s.size() < unit.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i)
    if ((s[i] | 0x20) != unit[i] && s[i] != unit[i]) return false;
  return true;
}

}  // namespace

RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size) {
  const RangeAnswer whole{};
  const RangeAnswer unsatisfiable{RangeKind::unsatisfiable, {}};
  if (!header) return whole;
  std::string_view ranges = trim_spaces(*header);
  if (!starts_with_bytes_unit(ranges)) return whole;
  // 6 is the length of "bytes="; blanks after the '=' are dropped too.
  ranges = trim_spaces(ranges.substr(6));
  if (ranges.find(',') != std::string_view::npos) return whole;
  const auto dash = ranges.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = trim_spaces(ranges.substr(0, dash));
  const std::string_view to = trim_spaces(ranges.substr(dash + 1));

  if (from.empty()) {  // suffix: the last N bytes
    const auto n = digits(to);
    if (!n) return whole;
    // A zero-length suffix, or any suffix on an empty file, has no byte to send.
    if (*n == 0 || size == 0) return unsatisfiable;
    // Clamped to the file: "-5000" on 1000 bytes gives 0..999.
    const std::uint64_t count = *n < size ? *n : size;
    return {RangeKind::partial, {size - count, size - 1}};
  }
  const auto first = digits(from);
  if (!first) return whole;
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto end = digits(to);
    // A reversed range counts as malformed and is ignored, so "5-1" gives whole, while "1000-1005"
    // goes on to the unsatisfiable check.
    if (!end || *end < *first) return whole;
    if (*end < last) last = *end;
  }
  // Only the start decides satisfiability; on an empty file every start fails here.
  if (*first >= size) return unsatisfiable;
  return {RangeKind::partial, {*first, last}};
}

}  // namespace vorlint::shell
