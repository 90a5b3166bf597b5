/*
 * Reads numbers from tool output strictly, accepting a text only when all of it forms the number.
 * parse_float removes one sign, matches the infinity and NaN words, and checks the rest with
 * is_decimal. Only then does it pass a copy to strtod_l under a C locale that is created once.
 * parse_u32 adds up digits in 64 bits and gives up as soon as the value passes the 32-bit limit.
 */
#include "media/numbers.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace vorlint::media {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only ASCII capitals in `a` are folded, so `word` must already be lowercase for a match.
bool equals_ignoring_case(std::string_view a, std::string_view word) {
  if (a.size() != word.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// True when `t` (sign already removed) is digits with optional fraction and exponent.
bool is_decimal(std::string_view t) {
  std::size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  // An empty text or a lone "." has no digit on either side of the point and is rejected here,
  // before any exponent is looked at.
  if (int_digits + frac_digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == t.size();
}

locale_t c_locale() {
  // Created on first use and then shared by every later call.
  static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

}  // namespace

std::optional<double> parse_float(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return sign * std::numeric_limits<double>::infinity();
  // copysign carries the sign onto the NaN, so "-nan" stays negative.
  if (equals_ignoring_case(body, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  if (!is_decimal(body)) return std::nullopt;
  // strtod_l rounds correctly and saturates to infinity or zero; the C locale
  // keeps the decimal point a point even after a GUI toolkit set the user's locale.
  const std::string copy(body);
  return sign * ::strtod_l(copy.c_str(), nullptr, c_locale());
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit caps the 64-bit value at ten times the limit plus 9, so it cannot
    // wrap; "4294967296" fails on its last digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace vorlint::media
