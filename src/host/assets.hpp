#pragma once
// The page's files, compiled into the executable brotli-compressed and
// decompressed on every request.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vorlint::host {

struct Asset {
  std::string_view path;        // "/index.html", "/_app/immutable/index-x.js"
  std::string_view compressed;  // brotli stream
};

using AssetTable = std::span<const Asset>;

// The table generated from the page's build output (empty in development builds).
AssetTable page_assets();

// The asset a request path resolves to: the path itself, the path + ".html",
// the path + "/index.html", "/index.html"; null only when the table has no
// start page at all.
const Asset* find_asset(AssetTable table, std::string_view path);

std::string_view mime_type_for(std::string_view path);

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed);

}  // namespace vorlint::host
