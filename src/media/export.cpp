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

// Audio that an MP4 file can carry as it is (measured with ffmpeg's MP4
// muxer); any other sound, PCM and FLAC above all, is encoded to AAC.
bool mp4_carries(std::string_view audio_codec) {
  static constexpr std::string_view kCarried[] = {"aac", "mp3", "mp2", "ac3", "eac3", "alac", "opus", "vorbis"};
  for (const std::string_view codec : kCarried)
    if (audio_codec == codec) return true;
  return false;
}

}  // namespace

std::vector<std::string> export_arguments(const std::string& video, const std::string& ass,
                                          const std::string& out_path, const std::string& format,
                                          const std::string& variant, const SourceStreams& source) {
  const bool prores = format == "prores";
  std::string filter = "subtitles='" + escape_for_filter(ass) + "'";
  // Non-square pixels: libass would draw the letters in stored pixels, wide or
  // narrow on screen. Told the picture's shape on screen, it draws them as
  // the viewer is to see them (the proxy has square pixels already).
  if (source.aspect_width && source.aspect_width != source.width) {
    filter += ":original_size=" + std::to_string(source.aspect_width) + "x" + std::to_string(source.height);
  }
  // 4:2:0 H.264 needs an even width and height. An odd side grows by one
  // pixel on the right or at the bottom, a copy of the edge beside it, so the
  // picture and the burnt-in text keep their places.
  const std::uint32_t odd_w = source.width % 2, odd_h = source.height % 2;
  if (!prores && (odd_w || odd_h)) {
    filter += ",pad=" + std::to_string(source.width + odd_w) + ":" + std::to_string(source.height + odd_h) +
              ",fillborders=right=" + std::to_string(odd_w) + ":bottom=" + std::to_string(odd_h) + ":mode=smear";
  }
  std::vector<std::string> args{"-y", "-i", video, "-vf", filter};
  // Only picture and sound go out: the source's own subtitles, data and
  // attachments have no place in the film.
  if (source.others) args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?"});
  if (prores) {
    args.insert(args.end(), {"-c:v", "prores_ks", "-profile:v", prores_profile(variant), "-vendor", "apl0",
                             "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s16le"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-crf", rate_factor(variant), "-preset", "medium", "-pix_fmt",
                             "yuv420p"});
    if (source.audio.empty() || mp4_carries(source.audio)) {
      args.insert(args.end(), {"-c:a", "copy"});
    } else {
      args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    }
    args.insert(args.end(), {"-movflags", "+faststart"});
  }
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats", out_path});
  return args;
}

std::vector<std::string> export_arguments(const std::string& video, const std::string& ass,
                                          const std::string& out_path, const std::string& format,
                                          const std::string& variant) {
  return export_arguments(video, ass, out_path, format, variant, probe_streams(video));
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
