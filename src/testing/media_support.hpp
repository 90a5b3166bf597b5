#pragma once
// Helpers for the media tests: tiny clips made with the real ffmpeg (once, and
// shared by every test process), scratch folders, fake tools for failure shapes
// that a real tool cannot be made to produce, and ffprobe questions.
#include <filesystem>
#include <string>
#include <vector>

namespace vorlint::media::testing {

enum class Clip {
  WithAudio,   // 1 s, 160x120, 25 fps, H.264 + AAC
  NoAudio,     // 1 s, 160x120, 25 fps, H.264 only
  OneAndHalf,  // 1.5 s, 160x120, 25 fps, H.264 + AAC
  AudioOnly,   // 1 s of AAC in an .m4a
};

// Path of the clip, made on first use.
std::string clip(Clip which);

// A clip of the fixtures folder named `name`, made on first use by ffmpeg with
// `args` (the output path is appended); shared by every test process.
std::string fixture(const std::string& name, const std::vector<std::string>& args);

// A text file of the fixtures folder, written on first use.
std::string fixture_text(const std::string& name, const std::string& content);

// One frame of a video at `seconds` as a player shows it (turned upright), as
// 8-bit grey pixels with its size; empty when ffmpeg cannot read it.
struct GreyFrame {
  int width = 0, height = 0;
  std::string pixels;
  [[nodiscard]] int at(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
};
GreyFrame grey_frame(const std::string& file, double seconds);

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& name_hint = "media");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes an executable /bin/sh script with `body` and returns its path.
std::string fake_tool(const std::filesystem::path& dir, const std::string& name, const std::string& body);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A one-cue ASS script for a picture of the given size.
std::string ass_script(int width, int height, const std::string& font = "Arial", const std::string& text = "Hej");

// ffprobe's answer for one entry, e.g. ("v:0", "stream=codec_name"); empty
// when the stream is missing.
std::string probe_entry(const std::string& file, const std::string& stream, const std::string& entry);

}  // namespace vorlint::media::testing
