#include "media/proxy.hpp"

#include <sys/stat.h>

#include "common/files.hpp"
#include "common/text.hpp"
#include "media/process.hpp"
#include "media/tool_locator.hpp"

namespace vorlint::media {

// 640 wide, the height following the picture's shape on screen, rounded to an
// even number: for square pixels exactly what "scale=640:-2" gives. Pixels
// that are not square become square, so that the page's video element shows
// the film's shape and libass draws the letters as the viewer sees them.
constexpr std::string_view kProxyScale = "scale=640:2*round(320*ih/(iw*sar)),setsar=1,";

std::vector<std::string> proxy_arguments(const std::string& video, const std::string& ass,
                                         const std::string& out_mp4) {
  // Errors only on standard error: a failure's last lines are its reasons.
  const std::string filter = std::string(kProxyScale) + "subtitles='" + escape_for_filter(ass) + "'";
  return {"-loglevel", "error", "-y", "-i", as_file_argument(video), "-vf", filter, "-c:v", "libx264",
          "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12", "-an", "-movflags", "+faststart",
          as_file_argument(out_mp4)};
}

Result<std::string> render_proxy_with(const std::string& ffmpeg, const std::string& video, const std::string& ass,
                                      const std::string& out_mp4) {
  if (const auto err = special_file_error(video)) return std::unexpected("Kunde inte starta ffmpeg: " + os_error_text(*err));
  struct stat st;
  if (::stat(video.c_str(), &st) != 0) return std::unexpected("Videofilen finns inte: " + video);
  auto done = run_captured(ffmpeg, proxy_arguments(video, ass, out_mp4));
  if (!done) return std::unexpected("Kunde inte starta ffmpeg: " + os_error_text(done.error().err));
  if (done->succeeded()) return out_mp4;
  return std::unexpected("Proxy-rendering misslyckades:\n" + last_lines(utf8_lossy(done->err), 5));
}

Result<std::string> render_proxy(const std::string& video, const std::string& ass, const std::string& out_mp4) {
  const auto ffmpeg = find_binary("ffmpeg");
  if (!ffmpeg) return std::unexpected(ffmpeg_not_found());
  return render_proxy_with(*ffmpeg, video, ass, out_mp4);
}

}  // namespace vorlint::media
