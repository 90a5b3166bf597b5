#include <gtest/gtest.h>

#include "media/commands.hpp"

namespace vorlint::media {
namespace {

TEST(EscapeForFilter, Table) {
  struct Case {
    std::string path, want;
  } cases[] = {
      {"/tmp/plain/vorlint_1.ass", "/tmp/plain/vorlint_1.ass"},
      {R"(C:\x)", R"(C\:\\x)"},
      {"[a,b]", R"(\[a\,b\])"},
      {"/tmp/a b;c/åäö.ass", "/tmp/a b;c/åäö.ass"},
      {R"(\\)", R"(\\\\)"},
      // A quote closes the quoted run, passes \' on to the option parser, and reopens it.
      {"it's", R"(it'\\\''s)"},
      {"''", R"('\\\'''\\\'')"},
      // An equals sign would otherwise let "/tmp/a" be read as an option name.
      {"/tmp/a=b.ass", R"(/tmp/a\=b.ass)"},
      // White space at the ends would be trimmed by the option parser; inside it stays.
      {" /tmp/x.ass ", R"(\ /tmp/x.ass\ )"},
      {"/tmp/x.ass\t\n", "/tmp/x.ass\\\t\\\n"},
      {"  ", R"(\ \ )"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_for_filter(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace vorlint::media
