#include "shell/text_store.hpp"

#include <gtest/gtest.h>

namespace vorlint::shell {
namespace {

TEST(TextStore, EachTextIsTakenOnce) {
  TextStore store(100);
  ASSERT_TRUE(store.put("a-1", "hej"));
  EXPECT_EQ(store.take("a-1"), "hej");
  EXPECT_EQ(store.take("a-1"), std::nullopt);
  EXPECT_EQ(store.take("b"), std::nullopt);
  // Taken, the id may be used again.
  EXPECT_TRUE(store.put("a-1", "igen"));
  EXPECT_EQ(store.take("a-1"), "igen");
}

TEST(TextStore, TheOldestGoWhenANewTextNeedsTheRoom) {
  TextStore store(10);
  ASSERT_TRUE(store.put("one", "1234"));
  ASSERT_TRUE(store.put("two", "5678"));
  ASSERT_TRUE(store.take("two"));
  ASSERT_TRUE(store.put("three", "abcd"));
  ASSERT_TRUE(store.put("four", "efgh"));  // 12 bytes would be held: "one" goes
  EXPECT_EQ(store.take("one"), std::nullopt);
  EXPECT_EQ(store.take("three"), "abcd");
  EXPECT_EQ(store.take("four"), "efgh");
  ASSERT_TRUE(store.put("full", "0123456789"));
  EXPECT_EQ(store.take("full"), "0123456789");
}

TEST(TextStore, RefusesWhatItCannotHold) {
  TextStore store(10);
  ASSERT_TRUE(store.put("held", "x"));
  const struct {
    const char* id;
    std::string text;
  } refused[] = {
      {"held", "y"},                  // already held
      {"", "y"},                      // no id
      {"../etc", "y"},                // not a plain id
      {"a b", "y"},
      {"big", std::string(11, 'z')},  // larger than the whole store
      {"0123456789012345678901234567890123456789012345678901234567890123x", "y"},  // 65 characters
  };
  for (const auto& r : refused) EXPECT_FALSE(store.put(r.id, r.text)) << r.id;
  EXPECT_EQ(store.take("held"), "x");  // nothing refused pushed it out
}

}  // namespace
}  // namespace vorlint::shell
