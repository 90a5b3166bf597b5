#pragma once
// Strict number reading for tool output: the whole text must be the number,
// and the reading never depends on the process locale.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlint::media {

// Decimal floating point: optional sign, digits with an optional fraction and
// exponent ("1.", ".5", "2e-3"), or inf / infinity / nan in any letter case.
std::optional<double> parse_float(std::string_view text);

// Unsigned 32-bit decimal: an optional "+", then digits only, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace vorlint::media
