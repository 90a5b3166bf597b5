/*
 * Serves the page's compiled files. A request path is resolved to a table entry through a fixed
 * chain of fallbacks, the entry's type is chosen from its extension, and its brotli stream is
 * decoded in one call into a string, with the reason given when the stream is bad.
 */
#include "host/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vorlint::host {
namespace {

// Linear search that compares each entry's `path` with `path` byte for byte. It returns the first
// match or null.
const Asset* exact(AssetTable table, std::string_view path) {
  const auto it = std::ranges::find(table, path, &Asset::path);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

// Example: "/docs/" becomes "/docs", then "/docs", "/docs.html" and "/docs/index.html" are tried
// in that order before the "/index.html" fallback.
const Asset* find_asset(AssetTable table, std::string_view path) {
  // "/" and "/dir/" name the same thing as "" and "/dir".
  std::string key(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    // For "/" or "" the key is empty, so only ".html" and "/index.html" are tried.
    if (!candidate.empty())
      if (const Asset* a = exact(table, candidate)) return a;
  }
  return exact(table, "/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  // Matching is by case-sensitive suffix and the first hit wins, so "/a.JS" or "/LICENSE" gets the
  // default type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::unexpected("brotli: out of memory");
  std::string out;
  auto in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t in_left = compressed.size();
  BrotliDecoderResult result;
  do {
    // With no output buffer, the decoder keeps what it produced inside its state, and
    // `BrotliDecoderTakeOutput` below hands it over a chunk at a time.
    std::size_t out_left = 0;
    result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, nullptr, nullptr);
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state, &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  std::string error;
  // The whole input was supplied at once, so a request for more input means the stream was cut
  // short.
  if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
    error = "brotli: truncated stream";
  else if (result != BROTLI_DECODER_RESULT_SUCCESS)
    error = std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
  else if (in_left != 0)
    error = "brotli: trailing bytes after the stream";
  // Freed on every path once the state exists, before any result is returned.
  BrotliDecoderDestroyInstance(state);
  if (!error.empty()) return std::unexpected(error);
  return out;
}

}  // namespace vorlint::host
