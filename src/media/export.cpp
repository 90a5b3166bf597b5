#include "media/export.hpp"

#include "common/text.hpp"
#include "media/numbers.hpp"
#include "media/process.hpp"
#include "media/tool_locator.hpp"

namespace vorlint::media {
namespace {

constexpr std::string_view kTimeKey = "out_time_us=";

std::string rate_factor(const std::string& variant) {
  const auto crf = parse_u32(variant);
  return crf && *crf <= 51 ? std::to_string(*crf) : "18";
}

std::string prores_profile(const std::string& variant) {
  return variant.size() == 1 && variant[0] >= '0' && variant[0] <= '3' ? variant : "3";
}

}  // namespace

std::vector<std::string> export_arguments(const std::string& video, const std::string& ass,
                                          const std::string& out_path, const std::string& format,
                                          const std::string& variant) {
  std::vector<std::string> args{"-y", "-i", video, "-vf", "subtitles='" + escape_for_filter(ass) + "'"};
  if (format == "prores") {
    args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", prores_profile(variant), "-vendor", "apl0",
                             "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-crf", rate_factor(variant), "-preset", "medium", "-pix_fmt",
                             "yuv420p", "-c:a", "copy", "-movflags", "+faststart"});
  }
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats", out_path});
  return args;
}

std::optional<double> progress_from_line(std::string_view line, double duration) {
  if (line.starts_with(kTimeKey)) {
    const auto micros = parse_float(trim(line.substr(kTimeKey.size())));
    if (!micros) return std::nullopt;
    // `!(duration > 0)` also catches NaN.
    if (!(duration > 0)) return 0.0;
    double p = (*micros / 1000000.0) / duration * 100.0;
    if (p < 0) p = 0;
    if (p > 99) p = 99;
    return p;
  }
  if (trim(line) == "progress=end") return 100.0;
  return std::nullopt;
}

Result<std::string> export_with(const std::string& ffmpeg, const ProgressEmitter& emit, const std::string& video,
                                const std::string& ass, const std::string& out_path, const std::string& format,
                                const std::string& variant, double duration) {
  const auto on_line = [&](std::string_view line) {
    if (!is_valid_utf8(line)) return false;
    if (const auto percent = progress_from_line(line, duration)) {
      try {
        emit(*percent);
      } catch (...) {
        // A page that cannot take an event must not stop the encode.
      }
    }
    return true;
  };
  // Standard input stays the application's, as for any tool started from it.
  auto done = run_line_by_line(ffmpeg, export_arguments(video, ass, out_path, format, variant),
                               StdinMode::Inherit, on_line);
  if (!done) {
    const char* prefix =
        done.error().stage == ProcessError::Stage::Start ? "Kunde inte starta ffmpeg: " : "ffmpeg-vänta misslyckades: ";
    return std::unexpected(prefix + os_error_text(done.error().err));
  }
  if (done->succeeded()) return out_path;
  const std::string err = is_valid_utf8(done->err) ? done->err : std::string();
  return std::unexpected("Export misslyckades:\n" + last_lines(err, 6));
}

Result<std::string> export_video_blocking(const ProgressEmitter& emit, const std::string& video,
                                          const std::string& ass, const std::string& out_path,
                                          const std::string& format, const std::string& variant, double duration) {
  const auto ffmpeg = find_binary("ffmpeg");
  if (!ffmpeg) return std::unexpected(ffmpeg_not_found());
  return export_with(*ffmpeg, emit, video, ass, out_path, format, variant, duration);
}

}  // namespace vorlint::media
