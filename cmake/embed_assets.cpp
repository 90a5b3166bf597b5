// Build-time tool: compresses every file of the page's build output with
// brotli and writes a C++ source holding them as the page's asset table.
//   embed_assets <build output folder> <generated .cpp>
#include <brotli/encode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes through its stream buffer.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The buffer starts at brotli's worst-case size for this input and is cut to the size actually
// written.
std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

// A C++ string literal; three-digit octal escapes cannot run into the next byte.
std::string literal(const std::string& bytes) {
  // Printable ASCII other than quote, backslash and '?' is copied; '?' is escaped so no trigraph
  // forms. Other bytes become octal, e.g. 0x0A as \012 taking 4 columns. Past 96 columns the
  // literal is closed and a new one opened, which the compiler joins.
  std::string out = "\"";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column >= 96) {
      out += "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
      column += 1;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
      column += 4;
    }
  }
  return out + "\"";
}

// Keys are file paths, so only quote and backslash are escaped.
std::string key_literal(const std::string& key) {
  std::string out = "\"";
  for (char c : key) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <build output folder> <generated .cpp>\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Sorting fixes the output order whatever order the directory walk gives, so the same input
  // yields the same text for the comparison before writing.
  std::ranges::sort(files);
  if (files.empty()) {
    std::cerr << "embed_assets: no files in " << root << "\n";
    return 1;
  }

  std::ostringstream src;
  src << "// Generated from the page's build output by embed_assets; not edited by hand.\n"
      << "#include \"host/assets.hpp\"\n\nnamespace vorlint::host {\nnamespace {\n\n";
  std::ostringstream table;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string compressed = compress(read_file(files[i]));
    // For root/assets/app.js the key is "/assets/app.js", with forward slashes on every platform.
    const std::string key = "/" + fs::relative(files[i], root).generic_string();
    src << "const char kData" << i << "[] =\n    " << literal(compressed) << ";\n\n";
    // The stored size is the compressed length, which leaves out the NUL that ends each char
    // array.
    table << "    {" << key_literal(key) << ", {kData" << i << ", " << compressed.size() << "}},\n";
  }
  src << "const Asset kAssets[] = {\n" << table.str() << "};\n\n}  // namespace\n\n"
      << "AssetTable page_assets() { return kAssets; }\n\n}  // namespace vorlint::host\n";

  const std::string text = src.str();
  const fs::path out = argv[2];
  // Leaving an identical file untouched keeps its timestamp, so the build does not recompile it.
  if (fs::exists(out) && read_file(out) == text) return 0;  // unchanged: nothing to recompile
  std::ofstream(out, std::ios::binary) << text;
  return 0;
}
