/*
 * Tests the font listing: parsing fc-list output through a table of cases, the JSON shape, a
 * script run in place of fc-list, and the real families on the machine running the tests.
 */
#include "media/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
using testing::fake_tool;
using testing::TempDir;
using Names = std::vector<std::string>;

// Byte order puts "Zebra" before "apple" because 'Z' is 0x5A and 'a' is 0x61, and "Äpple" last
// because its UTF-8 lead byte 0xC3 is above any ASCII byte.
TEST(FontList, ReadingFcListOutput) {
  struct Case {
    const char* what;
    std::string output;
    Names want;
  } cases[] = {
      {"first name, trimmed, sorted, unique", "Helvetica Neue,Helvetica Neue Light\nArial\n  Arial  \n\n",
       {"Arial", "Helvetica Neue"}},
      {"bytes order: capitals first", "apple\nZebra\nÄpple\nbanana\n", {"Zebra", "apple", "banana", "Äpple"}},
      {"CR LF and a last line without line feed", "Inter\r\nDejaVu Sans", {"DejaVu Sans", "Inter"}},
      {"Unicode white space trimmed, empty names dropped", "\xC2\xA0Inter\xE3\x80\x80\n , x\n", {"Inter"}},
      {"invalid UTF-8 becomes U+FFFD", "Caf\xE9 Sans\n", {"Caf\xEF\xBF\xBD Sans"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_font_list(c.output).families, c.want) << c.what;
}

TEST(FontList, JsonHasOneKey) {
  EXPECT_EQ(to_json(FontList{{"Arial", "Caf\xC3\xA9 \"Sans\""}}), R"({"families":["Arial","Café \"Sans\""]})");
  EXPECT_EQ(to_json(FontList{}), R"({"families":[]})");
}

TEST(FontList, ExitStatusIsNotLookedAt) {
  TempDir tmp;
  // The script prints Inter only for the arguments ":" and "family", then writes to stderr and
  // exits 1, yet the list still comes back.
  const auto tool = fake_tool(tmp.path(), "fc-list", "[ \"$1|$2\" = ':|family' ] && echo Inter; echo oops >&2; exit 1");
  auto list = list_fonts_with(tool);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->families, Names{"Inter"});
}

TEST(FontList, ToolThatCannotStart) {
  TempDir tmp;
  EXPECT_EQ(list_fonts_with(tmp / "none"),
            std::unexpected(std::string("fc-list misslyckades: No such file or directory (os error 2)")));
}

TEST(FontList, ListsThisMachinesFamilies) {
  auto list = list_fonts();
  ASSERT_TRUE(list);
  const auto& f = list->families;
  EXPECT_TRUE(std::ranges::is_sorted(f));
  // adjacent_find returns end only when no two neighbours are equal, so the list holds no
  // duplicates.
  EXPECT_EQ(std::ranges::adjacent_find(f), f.end());
  for (const char* family : {"DejaVu Sans", "Inter", "Liberation Sans", "Nimbus Sans", "Charis SIL"})
    EXPECT_TRUE(std::ranges::binary_search(f, std::string(family))) << family;
}

}  // namespace
}  // namespace vorlint::media
