/*
 * Checks the text helpers against fixed inputs: the wording of OS errors, lossy UTF-8 repair and
 * validation, splitting text into lines, keeping the tail of a text, and trimming white space.
 */
#include "common/text.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorlint;

TEST(Text, OsErrorTextHasDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(Text, Utf8LossyReplacesEachInvalidSequence) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", "plain"},
      {"g\xC3\xA5ng", "g\xC3\xA5ng"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},             // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: three
      {"\xC3" "x", "\xEF\xBF\xBD" "x"},
  };
  // Each input is also streamed as the failure message, so a failing case names its own bytes.
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
  EXPECT_TRUE(is_valid_utf8("g\xC3\xA5ng"));
  EXPECT_FALSE(is_valid_utf8("a\xFF"));
}

TEST(Text, SplitLinesFollowsToolOutputRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a\n"), V{"a"});
  EXPECT_EQ(split_lines("a\r\nb"), (V{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb\n"), (V{"a", "", "b"}));
  // Only the CR directly before the LF is dropped, and a final newline adds no empty last line.
  EXPECT_EQ(split_lines("a\r\r\n"), V{"a\r"});
}

TEST(Text, LastLinesKeepsOrder) {
  // Eight lines with a final newline keep their last six, joined by bare LF.
  EXPECT_EQ(last_lines("1\n2\n3\n4\n5\n6\n7\n8\n", 6), "3\n4\n5\n6\n7\n8");
  EXPECT_EQ(last_lines("x\r\ny", 5), "x\ny");
  EXPECT_EQ(last_lines("", 5), "");
}

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim("  a b \r\n"), "a b");
  // The no-break space U+00A0 and the ideographic space U+3000 count as white space, not only
  // ASCII.
  EXPECT_EQ(trim("\xC2\xA0" "Arial\xE3\x80\x80"), "Arial");
  EXPECT_EQ(trim(" \t "), "");
}
