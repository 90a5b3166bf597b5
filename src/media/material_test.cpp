// Material as users drop it: phone clips with a display matrix, non-square
// pixels, every accepted container with the sound it usually carries, odd
// sizes, sources with their own subtitle streams. Each export must succeed,
// keep the sound and show the subtitle where the preview shows it.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "media/commands.hpp"
#include "media/process.hpp"
#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
using testing::fixture;
using testing::grey_frame;
using testing::GreyFrame;
using testing::probe_entry;
using testing::TempDir;
using testing::write_file;

// A box of pixels, inclusive.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  [[nodiscard]] bool empty() const { return right < left; }
};

// Each side of `got` within `tolerance` pixels of the same side of `want`.
void expect_near(const Box& got, const Box& want, int tolerance, const std::string& label) {
  EXPECT_NEAR(got.left, want.left, tolerance) << label;
  EXPECT_NEAR(got.right, want.right, tolerance) << label;
  EXPECT_NEAR(got.top, want.top, tolerance) << label;
  EXPECT_NEAR(got.bottom, want.bottom, tolerance) << label;
}

// The bounding box of the pixels brighter than `above`: the white plate on the
// grey picture.
Box bright_box(const GreyFrame& f, int above = 200) {
  Box b{f.width, f.height, -1, -1};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.at(x, y) > above) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// The page's script for one cue on a picture of width × height (as probe_info
// reports it): a white, fully covering plate at the default height.
std::string plate_script(std::uint32_t width, std::uint32_t height) {
  const auto w = std::to_string(width), h = std::to_string(height);
  const auto x = std::to_string(std::lround(width / 2.0));
  const auto y = std::to_string(std::lround(height * 0.96));
  const auto size = std::to_string(std::lround(height / 8.0));
  return "[Script Info]\nScriptType: v4.00+\nPlayResX: " + w + "\nPlayResY: " + h +
         "\nWrapStyle: 0\nScaledBorderAndShadow: yes\n\n[V4+ Styles]\n"
         "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
         "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
         "MarginL, MarginR, MarginV, Encoding\n"
         "Style: Default,Inter," + size +
         ",&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,4,0,0,2,10,10,10,1\n\n"
         "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:00.00,0:00:10.00,Default,,0,0,0,,{\\an2\\pos(" + x + "," + y + ")\\fnInter\\fs" + size +
         "\\c&HFFFFFF\\bord0\\shad0\\4c&HFFFFFF\\4a&H00&}Hej\n";
}

struct Exported {
  std::string path;
  std::string error;
  GreyFrame frame;
};

// Probes the source as the page does, writes its script and exports it.
Exported export_source(const TempDir& tmp, const std::string& source, const std::string& name,
                       const std::string& format) {
  Exported out;
  const auto info = probe_info(source);
  if (!info) {
    out.error = info.error();
    return out;
  }
  const std::string ass = tmp / (name + ".ass");
  write_file(ass, plate_script(info->width, info->height));
  out.path = tmp / (name + (format == "prores" ? "_textad.mov" : "_textad.mp4"));
  const auto done = export_video_blocking([](double) {}, source, ass, out.path, format, "", info->duration);
  if (!done) {
    out.error = done.error();
    return out;
  }
  out.frame = grey_frame(out.path, 0.5);
  return out;
}

const std::vector<std::string> kGrey{"-f", "lavfi", "-i", "color=c=gray:rate=25:duration=1:size="};
const std::vector<std::string> kTone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1"};
const std::vector<std::string> kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::string> grey(const std::string& size) {
  auto v = kGrey;
  v[3] += size;
  return v;
}

// The same portrait picture, 180 × 320 as a viewer sees it, stored five ways.
std::string oriented(const std::string& name) {
  const std::string upright = fixture("portrait.mp4", join({grey("180x320"), kH264}));
  const std::string landscape = fixture("portrait-stored-landscape.mp4", join({grey("320x180"), kH264}));
  if (name == "0") return upright;
  if (name == "sar2") return fixture("portrait-sar2.mp4", join({grey("90x320"), {"-vf", "setsar=2"}, kH264}));
  // The display matrix is written only by a stream copy.
  const std::string& stored = name == "180" ? upright : landscape;
  return fixture("portrait-rotate" + name + ".mp4",
                 {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + name});
}

TEST(Material, ProbeReportsTheDisplayedSize) {
  for (const std::string rotation : {"0", "90", "180", "270"}) {
    const auto info = probe_info(oriented(rotation));
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->width, 180u) << rotation;
    EXPECT_EQ(info->height, 320u) << rotation;
  }
}

// The plate lands at the same place and size, relative to the picture a viewer
// sees, as on an upright square-pixel twin.
TEST(Material, PlateOnTurnedAndNonSquarePictures) {
  TempDir tmp("orientation");
  const Exported twin = export_source(tmp, oriented("0"), "twin", "mp4");
  ASSERT_EQ(twin.error, "");
  const Box want = bright_box(twin.frame);
  ASSERT_FALSE(want.empty());
  for (const std::string name : {"90", "180", "270", "sar2"}) {
    const Exported got = export_source(tmp, oriented(name), name, "mp4");
    ASSERT_EQ(got.error, "") << name;
    ASSERT_FALSE(got.frame.pixels.empty()) << name;
    // Upright in its pixels: no player has to turn it.
    EXPECT_EQ(probe_entry(got.path, "v:0", "stream_side_data=rotation"), "") << name;
    // Non-square pixels: the film keeps its sample aspect, 2 : 1 here.
    const int sar = name == "sar2" ? 2 : 1;
    EXPECT_EQ(got.frame.width * sar, twin.frame.width) << name;
    EXPECT_EQ(got.frame.height, twin.frame.height) << name;
    Box box = bright_box(got.frame);
    box.left *= sar, box.right = box.right * sar + sar - 1;
    expect_near(box, want, 2, name);
  }
}

// The preview shows the picture's shape on screen: a proxy of square pixels,
// 640 wide, for stored pixels of any shape or turn.
TEST(Material, ProxyHasSquarePixelsInTheDisplayedShape) {
  TempDir tmp("proxy-shape");
  const std::string ass = tmp / "p.ass";
  write_file(ass, plate_script(180, 320));
  for (const std::string name : {"0", "90", "sar2"}) {
    const std::string out = tmp / (name + ".mp4");
    ASSERT_EQ(render_proxy(oriented(name), ass, out), out) << name;
    EXPECT_EQ(probe_entry(out, "v:0", "stream=width,height,sample_aspect_ratio"), "640\n1138\n1:1") << name;
  }
}

struct Source {
  const char* name;
  std::vector<std::string> args;
  bool sound;
};

// Stands for the subtitle file a source is made with; written only when needed.
constexpr const char* kSrt = "{srt}";

// Every accepted container with the sound that usually comes in it.
std::vector<Source> sources() {
  return {
      {"mov-pcm.mov", join({grey("160x120"), kTone, kH264, {"-c:a", "pcm_s16le"}}), true},
      {"avi-pcm.avi", join({grey("160x120"), kTone, {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}}), true},
      {"mkv-flac.mkv", join({grey("160x120"), kTone, kH264, {"-c:a", "flac"}}), true},
      {"webm-vp9-opus.webm",
       join({grey("160x120"), kTone, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus"}}), true},
      {"odd-161x121.webm",
       join({grey("160x120"), {"-vf", "scale=161:121", "-c:v", "libvpx-vp9", "-deadline", "realtime"}}), false},
      {"mkv-subtitles.mkv",
       join({grey("160x120"), kTone, {"-i", kSrt, "-map", "0", "-map", "1", "-map", "2"}, kH264,
             {"-c:a", "aac", "-c:s", "srt"}}),
       true},
  };
}

// One source per test, so that the table spreads over the test runner's jobs.
class Container : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Container, ExportsToBothFormats) {
  TempDir tmp("containers");
  Source s = sources().at(GetParam());
  for (std::string& arg : s.args) {
    if (arg == kSrt) arg = testing::fixture_text("inbyggd.srt", "1\n00:00:00,000 --> 00:00:01,000\nInbyggd\n");
  }
  const std::string source = fixture(s.name, s.args);
  Box prores_box;
  for (const std::string format : {"prores", "mp4"}) {
    const std::string label = std::string(s.name) + " → " + format;
    const Exported got = export_source(tmp, source, s.name, format);
    ASSERT_EQ(got.error, "") << label;
    EXPECT_EQ(probe_entry(got.path, "a:0", "stream=codec_type"), s.sound ? "audio" : "") << label;
    const Box box = bright_box(got.frame);
    ASSERT_FALSE(box.empty()) << label << ": no subtitle";
    const bool odd = std::string(s.name).starts_with("odd");
    if (format == "prores") {
      // ProRes keeps every size: the reference for the H.264 film.
      EXPECT_EQ(got.frame.width, odd ? 161 : 160) << label;
      EXPECT_EQ(got.frame.height, odd ? 121 : 120) << label;
      prores_box = box;
    } else {
      // H.264 needs even sides: one more pixel at most, the subtitle in its place.
      EXPECT_EQ(got.frame.width, odd ? 162 : 160) << label;
      EXPECT_EQ(got.frame.height, odd ? 122 : 120) << label;
      expect_near(box, prores_box, 1, label);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Material, Container, ::testing::Range<std::size_t>(0, sources().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = sources().at(info.param).name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// With the plate off the text keeps its outline and nothing else: the style's
// border style 4 must not draw its half-covering box behind the line.
TEST(Material, PlateOffDrawsNoBox) {
  TempDir tmp("plate-off");
  const auto render = [&](const std::string& tags) {
    std::string script = plate_script(320, 360);
    script.replace(script.find("\\bord0"), std::string::npos, tags + "}Hem\n");
    const std::string ass = tmp / "off.ass";
    write_file(ass, script);
    const std::string out = tmp / "off.mp4";
    auto done = run_captured("ffmpeg",
                             {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=320x360:duration=0.2",
                              "-vf", "subtitles='" + escape_for_filter(ass) + "'", "-c:v", "libx264", "-qp", "0",
                              out});
    return done && done->succeeded() ? grey_frame(out, 0.04) : GreyFrame{};
  };
  const GreyFrame before = render("\\bord2\\shad1\\3c&H000000&");
  const GreyFrame after = render("\\bord2\\shad1\\3c&H000000&\\4a&HFF&");
  ASSERT_FALSE(before.pixels.empty());
  ASSERT_FALSE(after.pixels.empty());
  const int background = after.at(5, 5);
  // "Hem" has no descenders: the rows between its baseline (with the outline
  // and shadow under it) and the line's bottom at y 346 hold only the box.
  const Box text = bright_box(after);
  ASSERT_FALSE(text.empty());
  int boxed = 0, clear = 0;
  for (int y = 342; y <= 345; ++y) {
    for (int x = text.left; x <= text.right; ++x) {
      boxed += std::abs(before.at(x, y) - background) > 20;
      clear += std::abs(after.at(x, y) - background) <= 2;
    }
  }
  const int row_pixels = 4 * (text.right - text.left + 1);
  EXPECT_GT(boxed, row_pixels / 2) << "the box this test looks for is not where it was";
  EXPECT_EQ(clear, row_pixels);
  // The outline stays: dark pixels ring the white letters.
  int outline = 0;
  for (int y = text.top; y <= text.bottom; ++y)
    for (int x = text.left; x <= text.right; ++x) outline += after.at(x, y) < 40;
  EXPECT_GT(outline, 50);
}

}  // namespace
}  // namespace vorlint::media
