/*
 * Checks how request paths resolve against a small table, that decompression restores compressed
 * bytes and rejects cut or foreign streams, and that types follow file extensions.
 */
#include "host/assets.hpp"

#include <gtest/gtest.h>

#include "testing/brotli.hpp"

#include <vector>

namespace vorlint::host {
namespace {

using testing::compress;

TEST(Assets, LookupOrder) {
  // "/about" and "/about.html" are both present to show that the exact path is chosen first.
  const std::vector<Asset> table{
      {"/index.html", ""}, {"/about", ""},     {"/about.html", ""}, {"/guide.html", ""},
      {"/docs/index.html", ""}, {"/_app/immutable/index-x.js", ""}, {"/favicon.png", ""},
  };
  struct Case {
    const char* request;
    const char* served;
  };
  // Each request is streamed with any failure, so a failing case names itself.
  for (const Case& c : std::vector<Case>{
           {"/", "/index.html"},
           {"", "/index.html"},
           {"/index.html", "/index.html"},
           {"/about", "/about"},  // the path itself before path + ".html"
           {"/guide", "/guide.html"},
           {"/docs", "/docs/index.html"},
           {"/docs/", "/docs/index.html"},
           {"/_app/immutable/index-x.js", "/_app/immutable/index-x.js"},
           {"/favicon.png", "/favicon.png"},
           {"/editor/session/2", "/index.html"},  // a client-side route gets the start page
           {"/favicon", "/index.html"},
       }) {
    const Asset* found = find_asset(table, c.request);
    ASSERT_NE(found, nullptr) << c.request;
    EXPECT_EQ(found->path, c.served) << c.request;
  }
  // With no "/index.html" in the table there is nothing to fall back to, so the lookup gives null.
  EXPECT_EQ(find_asset(std::vector<Asset>{{"/a.js", ""}}, "/b"), nullptr);
}

TEST(Assets, DecompressedWhenServed) {
  std::string page = "<!doctype html><title>vorlint</title>";
  // Appends 5000 fixed bytes with values 0 to 250, so the page also carries bytes that are not
  // text.
  for (int i = 0; i < 5000; ++i) page += static_cast<char>(i * 7919 % 251);
  EXPECT_EQ(brotli_decompress(compress(page)), page);
  // An empty input still makes a valid stream that decodes to an empty string.
  EXPECT_EQ(brotli_decompress(compress("")), "");
  const std::string packed = compress(page);
  // Half a stream fails, as decoding runs out of input before it ends.
  EXPECT_FALSE(brotli_decompress(packed.substr(0, packed.size() / 2)));
  EXPECT_FALSE(brotli_decompress("not brotli at all"));
}

TEST(Assets, TypesByExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html");
  EXPECT_EQ(mime_type_for("/_app/immutable/index-x.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("/_app/immutable/inter-latin.woff2"), "font/woff2");
  // No known extension, so the default type is used.
  EXPECT_EQ(mime_type_for("/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace vorlint::host
