// Prints the ffmpeg argument vector that the media engine builds for a proxy
// render or an export, one argument per line, so the benchmark can time the
// very same command without the application around it.
//
//   bench_media_argv proxy <video> <ass> <out.mp4>
//   bench_media_argv export <video> <ass> <out> <format> <variant>
#include <cstdio>
#include <string>
#include <vector>

#include "media/export.hpp"
#include "media/proxy.hpp"
#include "media/tool_locator.hpp"

int main(int argc, char** argv) {
  using namespace vorlint::media;
  const std::string kind = argc > 1 ? argv[1] : "";
  std::vector<std::string> args;
  if (kind == "proxy" && argc == 5) {
    args = proxy_arguments(argv[2], argv[3], argv[4]);
  } else if (kind == "export" && argc == 7) {
    args = export_arguments(argv[2], argv[3], argv[4], argv[5], argv[6]);
  } else {
    std::fprintf(stderr,
                 "usage: bench_media_argv proxy <video> <ass> <out.mp4>\n"
                 "       bench_media_argv export <video> <ass> <out> <format> <variant>\n");
    return 2;
  }
  const auto ffmpeg = find_binary("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "ffmpeg not found\n");
    return 1;
  }
  std::printf("%s\n", ffmpeg->c_str());
  for (const auto& a : args) std::printf("%s\n", a.c_str());
  return 0;
}
