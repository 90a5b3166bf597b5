#pragma once
// The media commands as plain functions: typed arguments in, one value or one
// error string out. They know nothing of windows, web views or JSON transport;
// the host's dispatcher validates arguments and serialises the results.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlint::media {

template <typename T>
using Result = std::expected<T, std::string>;

struct ProbeInfo {
  double duration = 0;
  double fps = 25;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
};

struct FontList {
  std::vector<std::string> families;
};

// JSON text of the results, keys in their fixed order
// ({"duration","fps","width","height"} and {"families"}).
std::string to_json(const ProbeInfo& info);
std::string to_json(const FontList& list);

// Where the export worker sends its percentages ("export-progress").
using ProgressEmitter = std::function<void(double percent)>;

std::optional<std::string> find_binary(const std::string& name);

Result<ProbeInfo> probe_info(const std::string& video);
Result<std::string> render_proxy(const std::string& video, const std::string& ass,
                                 const std::string& out_mp4);
std::string escape_for_filter(const std::string& path);
Result<std::string> export_video_blocking(const ProgressEmitter& emit, const std::string& video,
                                          const std::string& ass, const std::string& out_path,
                                          const std::string& format, const std::string& variant,
                                          double duration);
Result<std::string> write_ass(const std::string& content, const std::string& out_path);
Result<FontList> list_fonts();

}  // namespace vorlint::media
