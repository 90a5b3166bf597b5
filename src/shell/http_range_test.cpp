/*
 * Checks resolve_range against a table of headers for a 1000-byte file. Each case compares the
 * answer's kind and, for partial answers, its inclusive first and last byte. A second test checks
 * that an empty file makes both an open range and a suffix unsatisfiable, while a missing header
 * still means the whole file.
 */
#include "shell/http_range.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vorlint::shell {
namespace {

TEST(HttpRange, AgainstAFileOf1000Bytes) {
  // One expected answer; first and last default to 0 and are compared only when kind is partial.
  struct Case {
    std::optional<std::string_view> header;
    RangeKind kind;
    std::uint64_t first = 0, last = 0;
  };
  const std::vector<Case> cases{
      {std::nullopt, RangeKind::whole},
      {"bytes=0-99", RangeKind::partial, 0, 99},
      {"bytes=500-", RangeKind::partial, 500, 999},
      {"bytes=0-", RangeKind::partial, 0, 999},
      {"bytes=990-5000", RangeKind::partial, 990, 999},  // end clamped
      {"bytes=999-999", RangeKind::partial, 999, 999},
      {"bytes=-100", RangeKind::partial, 900, 999},  // suffix: the last 100 bytes
      {"bytes=-5000", RangeKind::partial, 0, 999},   // suffix longer than the file: all of it
      {"Bytes=10-19 ", RangeKind::partial, 10, 19},
      {"bytes=1000-", RangeKind::unsatisfiable},
      {"bytes=1000-1005", RangeKind::unsatisfiable},
      {"bytes=-0", RangeKind::unsatisfiable},
      // Headers that cannot be read are ignored: the whole file.
      {"bytes=5-1", RangeKind::whole},
      {"bytes=0-1,5-9", RangeKind::whole},
      {"items=0-9", RangeKind::whole},
      {"bytes=a-9", RangeKind::whole},
      {"bytes=-", RangeKind::whole},
      {"bytes=99999999999999999999999-", RangeKind::whole},
  };
  for (const Case& c : cases) {
    const RangeAnswer a = resolve_range(c.header, 1000);
    // The header is streamed into the message so a failure names its case, with "(none)" for a
    // missing header.
    EXPECT_EQ(a.kind, c.kind) << (c.header ? *c.header : "(none)");
    if (c.kind == RangeKind::partial) {
      EXPECT_EQ(a.range.first, c.first) << *c.header;
      EXPECT_EQ(a.range.last, c.last) << *c.header;
    }
  }
}

// With size 0, the suffix branch returns unsatisfiable on size == 0, and an open range fails
// because any start is at or past 0.
TEST(HttpRange, EmptyFileHasNoSatisfiableRange) {
  EXPECT_EQ(resolve_range("bytes=0-", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(resolve_range("bytes=-10", 0).kind, RangeKind::unsatisfiable);
  EXPECT_EQ(resolve_range(std::nullopt, 0).kind, RangeKind::whole);
}

}  // namespace
}  // namespace vorlint::shell
