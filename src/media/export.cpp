#include "media/export.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/files.hpp"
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

// The file ffmpeg writes into: beside the output (same folder, so the rename
// is atomic; same extension, so ffmpeg picks the same container), hidden, and
// created here with O_EXCL so that no planted name is followed and two exports
// to one path each get their own.
std::expected<std::string, int> create_partial_file(const std::string& out_path) {
  const std::size_t slash = out_path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : out_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? out_path : out_path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::unexpected(errno);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag;
    for (unsigned char b : bytes) {
      tag += kHex[b >> 4];
      tag += kHex[b & 15];
    }
    std::string partial = dir + "." + stem + "." + tag + ".part" + extension;
    // Ordinary permissions for the finished film, as ffmpeg itself would create it.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return partial;
    }
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// The finished film on disk before it takes the output's name, so that a
// machine that stops right after the rename does not leave an empty file.
int land(const std::string& partial, const std::string& out_path) {
  const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (synced != 0) return synced;
  return ::rename(partial.c_str(), out_path.c_str()) == 0 ? 0 : errno;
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
  // Errors only on standard error: a failure's last lines are its reasons.
  std::vector<std::string> args{"-loglevel", "error", "-y", "-i", as_file_argument(video), "-vf", filter};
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
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats", as_file_argument(out_path)});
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
  if (const auto err = special_file_error(video)) return std::unexpected("Kunde inte starta ffmpeg: " + os_error_text(*err));
  if (out_path.find('\0') != std::string::npos)
    return std::unexpected("Kunde inte starta ffmpeg: " + os_error_text(EINVAL));
  const auto partial = create_partial_file(out_path);
  if (!partial) return std::unexpected("Export misslyckades:\n" + os_error_text(partial.error()));
  // Whatever happens below, the output's name only ever holds a finished film.
  const auto fail = [&](std::string error) {
    ::unlink(partial->c_str());
    return std::unexpected(std::move(error));
  };

  bool finished = false;
  const auto on_line = [&](std::string_view line) {
    if (!is_valid_utf8(line)) return false;
    if (const auto percent = progress_from_line(line, duration)) {
      finished = finished || *percent == 100;
      try {
        emit(*percent);
      } catch (...) {
        // A page that cannot take an event must not stop the encode.
      }
    }
    return true;
  };
  auto done = run_line_by_line(ffmpeg, export_arguments(video, ass, *partial, format, variant), on_line);
  if (!done) {
    const char* prefix =
        done.error().stage == ProcessError::Stage::Start ? "Kunde inte starta ffmpeg: " : "ffmpeg-vänta misslyckades: ";
    return fail(prefix + os_error_text(done.error().err));
  }
  const std::string err = is_valid_utf8(done->err) ? done->err : std::string();
  // Status 0 alone is not enough: an ffmpeg stopped early also exits with 0,
  // but it never reports the end of its work.
  if (!done->succeeded() || !finished) return fail("Export misslyckades:\n" + last_lines(err, 6));
  if (const int landed = land(*partial, out_path); landed != 0)
    return fail("Export misslyckades:\n" + os_error_text(landed));
  return out_path;
}

Result<std::string> export_video_blocking(const ProgressEmitter& emit, const std::string& video,
                                          const std::string& ass, const std::string& out_path,
                                          const std::string& format, const std::string& variant, double duration) {
  const auto ffmpeg = find_binary("ffmpeg");
  if (!ffmpeg) return std::unexpected(ffmpeg_not_found());
  return export_with(*ffmpeg, emit, video, ass, out_path, format, variant, duration);
}

}  // namespace vorlint::media
