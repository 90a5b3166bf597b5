/*
 * Makes small media fixtures with the real ffmpeg and queries results with ffmpeg and ffprobe,
 * plus file and folder helpers for tests. clip turns a Clip into a file name and ffmpeg arguments.
 * fixture makes that file once in the shared fixtures folder and reuses it afterwards, across
 * processes too. grey_frame parses a PGM that ffmpeg writes to stdout. TempDir owns a mkdtemp
 * folder for its lifetime.
 */
#include "testing/media_support.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.hpp"
#include "media/process.hpp"

namespace vorlint::media::testing {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> clip_arguments(Clip which) {
  // Only OneAndHalf lasts 1.5 s; every other clip, AudioOnly included, lasts 1 s, and both
  // generated sources get the same duration.
  const std::string seconds = which == Clip::OneAndHalf ? "1.5" : "1";
  const std::vector<std::string> video{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + seconds};
  const std::vector<std::string> audio{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + seconds};
  const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
  std::vector<std::string> args;
  const auto add = [&](const std::vector<std::string>& more) { args.insert(args.end(), more.begin(), more.end()); };
  switch (which) {
    case Clip::WithAudio:
    case Clip::OneAndHalf:
      // -shortest ends the output with the shorter stream, so the AAC track cannot outlast the
      // video.
      add(video), add(audio), add(h264), add({"-c:a", "aac", "-shortest"});
      break;
    case Clip::NoAudio:
      add(video), add(h264);
      break;
    case Clip::AudioOnly:
      // There is no video input here, so the output holds the AAC stream alone.
      add(audio), add({"-c:a", "aac"});
      break;
  }
  return args;
}

const char* clip_name(Clip which) {
  switch (which) {
    case Clip::WithAudio: return "av.mp4";
    case Clip::NoAudio: return "silent.mp4";
    case Clip::OneAndHalf: return "av-1.5s.mp4";
    case Clip::AudioOnly: return "audio.m4a";
  }
  return "";
}

}  // namespace

std::string fixture(const std::string& name, const std::vector<std::string>& args) {
  const fs::path dir = VORLINT_MEDIA_FIXTURES;
  const fs::path target = dir / name;
  // An existing file counts as finished, because only the rename below ever puts a file under this
  // name.
  if (fs::exists(target)) return target.string();
  fs::create_directories(dir);
  // Made under a private name and renamed into place, so that test processes
  // running side by side never see half a clip.
  const fs::path partial = dir / (std::to_string(::getpid()) + "-" + name);
  // -y lets ffmpeg overwrite a partial file left by an earlier process that had the same pid.
  std::vector<std::string> all{"-v", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back(partial.string());
  auto done = run_captured("ffmpeg", all);
  // A run that fails or cannot start throws rather than returning a path that does not exist.
  if (!done || !done->succeeded()) throw std::runtime_error("could not make test clip " + target.string());
  fs::rename(partial, target);
  return target.string();
}

std::string fixture_text(const std::string& name, const std::string& content) {
  const fs::path dir = VORLINT_MEDIA_FIXTURES;
  const fs::path target = dir / name;
  if (fs::exists(target)) return target.string();
  fs::create_directories(dir);
  // This uses the same private-name-then-rename scheme as fixture, so a reader never sees a
  // half-written file.
  const fs::path partial = dir / (std::to_string(::getpid()) + "-" + name);
  write_file(partial.string(), content);
  fs::rename(partial, target);
  return target.string();
}

std::string clip(Clip which) {
  auto args = clip_arguments(which);
  return fixture(clip_name(which), args);
}

GreyFrame grey_frame(const std::string& file, double seconds) {
  // A PGM picture carries its own size; ffmpeg turns it upright as a player would.
  auto done = run_captured("ffmpeg",
                           {"-v", "error", "-ss", std::to_string(seconds), "-i", file, "-frames:v", "1", "-f",
                            "image2pipe", "-c:v", "pgm", "-pix_fmt", "gray", "pipe:1"});
  GreyFrame frame;
  int header = 0;
  // %n stores how many characters were consumed and is not counted in the result, so 2 means both
  // sizes were read. header stays 0 if matching stopped before 255. For "P5 160 120 255\n", header
  // is 14.
  if (!done || !done->succeeded() ||
      std::sscanf(done->out.c_str(), "P5 %d %d 255%n", &frame.width, &frame.height, &header) != 2 || header == 0)
    return {};
  // The +1 skips the single whitespace byte after 255. With header 14, the pixels start at byte 15
  // and must number 160*120 = 19200.
  frame.pixels = done->out.substr(static_cast<std::size_t>(header) + 1);
  if (frame.pixels.size() != static_cast<std::size_t>(frame.width) * frame.height) return {};
  return frame;
}

TempDir::TempDir(const std::string& name_hint) {
  const char* tmp = std::getenv("TMPDIR");
  // Uses /tmp when TMPDIR is unset or empty. mkdtemp replaces the trailing XXXXXX in place, so
  // pattern becomes the created path.
  std::string pattern = (fs::path(tmp && *tmp ? tmp : "/tmp") / ("vorlint-" + name_hint + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string fake_tool(const fs::path& dir, const std::string& name, const std::string& body) {
  const std::string path = (dir / name).string();
  write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ass_script(int width, int height, const std::string& font, const std::string& text) {
  // The font size is a third of the height, e.g. 40 for 120. The cue lasts ten seconds, and
  // Alignment 5 centres it.
  const std::string size = std::to_string(height / 3);
  return "[Script Info]\nScriptType: v4.00+\nPlayResX: " + std::to_string(width) + "\nPlayResY: " +
         std::to_string(height) +
         "\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
         "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
         "MarginL, MarginR, MarginV, Encoding\n"
         "Style: Default," + font + "," + size +
         ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,5,0,0,0,1\n\n"
         "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,," + text + "\n";
}

std::string probe_entry(const std::string& file, const std::string& stream, const std::string& entry) {
  auto done = run_captured("ffprobe",
                           {"-v", "error", "-select_streams", stream, "-show_entries", entry, "-of",
                            "default=nw=1:nk=1", file});
  if (!done) return {};
  // Empty only when ffprobe could not be run; otherwise the output is returned trimmed, whatever
  // the exit status.
  return trim(done->out);
}

}  // namespace vorlint::media::testing
