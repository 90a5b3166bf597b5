#pragma once
// Reading one HTTP Range header against a file's size, as the loopback file
// server answers it: 200 for the whole file, 206 for a part, 416 when the part
// lies beyond the end.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlint::shell {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
};

enum class RangeKind { whole, partial, unsatisfiable };

struct RangeAnswer {
  RangeKind kind = RangeKind::whole;
  ByteRange range;  // set for `partial`
};

// A missing, malformed or multi-part header is ignored (the whole file is
// sent), as HTTP allows; suffix ranges ("bytes=-500") count from the end.
RangeAnswer resolve_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace vorlint::shell
