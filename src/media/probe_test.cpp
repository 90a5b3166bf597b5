/*
 * Checks the probe parsers against tables of ffprobe output and checks the JSON text. It then runs
 * probe_info and probe_with on real clips and on fake ffprobe shell scripts. Each fake script
 * decides per run what gets printed, or whether the run can start, so error texts and fallbacks
 * can be checked without real media. The tests that use testing::clip and testing::fixture depend
 * on an installed ffprobe.
 */
#include "media/probe.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
using testing::Clip;
using testing::fake_tool;
using testing::TempDir;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ProbeParsing, Duration) {
  struct Case {
    const char* output;
    std::optional<double> want;
  } cases[] = {
      {"12.500000\n", 12.5}, {"  3\r\n", 3},     {"1e3", 1000},     {".5", 0.5},       {"5.", 5},
      {"+2.5E-1", 0.25},     {"-4", -4},         {"inf", kInf},     {"-Infinity", -kInf}, {"1e400", kInf},
      {"N/A", std::nullopt}, {"", std::nullopt}, {"12,5", std::nullopt}, {"0x10", std::nullopt},
      {"1e", std::nullopt},  {"e5", std::nullopt}, {".", std::nullopt}, {"infinit", std::nullopt},
      {"1 2", std::nullopt}, {"\xEF\xBF\xBD" "12", std::nullopt},
  };
  // read_duration trims first, so "  3\r\n" reads as 3. "1e400" saturates to infinity, and "12,5"
  // is rejected whatever the process locale is.
  for (const auto& c : cases) EXPECT_EQ(read_duration(c.output), c.want) << c.output;
  // NaN never equals itself, so it is checked apart from the table. value_or(0) turns a nullopt
  // into a failed check.
  EXPECT_TRUE(std::isnan(read_duration("NaN").value_or(0)));
}

TEST(ProbeParsing, PacketSpan) {
  struct Case {
    const char* output;
    std::optional<double> want;
  } cases[] = {
      {"0.000000,0.040000\n0.040000,0.040000\n1.960000,0.040000\n", 2.0},
      // Packets out of order (B-frames, interleaved streams) and a late start.
      {"3.080000,0.040000\n3.000000,0.040000\n3.021000,N/A\n", 0.12},
      {"N/A,0.040000\n1.000000,0.500000\n", 0.5},
      {"", std::nullopt},
      {"N/A,N/A\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = read_packet_span(c.output);
    // Presence is asserted first so that *c.want is only read when a value is expected.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.output;
    if (got) {
      // Sums of decimals such as 1.96 + 0.04 are not exact in binary, hence the tolerance.
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.output;
    }
  }
}

TEST(ProbeParsing, FrameRate) {
  struct Case {
    const char* output;
    double want;
  } cases[] = {
      {"30000/1001", 29.97002997002997}, {"25/1", 25},   {"0/0", 25},    {"30", 30},      {"0/1", 0},
      {"60/2/7", 30},                    {"\n24/1\n", 24}, {"", 25},     {"N/A", 25},     {"30/abc", 25},
      {"/2", 25},                        {"50/", 25},     {"1/-0", 25},  {"inf/1", kInf},
  };
  // "30" has no slash and divides by 1, "50/" has an empty denominator and falls back to 25, and
  // "inf/1" passes infinity through.
  for (const auto& c : cases) EXPECT_EQ(read_fps(c.output), c.want) << c.output;
}

TEST(ProbeParsing, Size) {
  struct Case {
    const char* output;
    std::uint32_t width, height;
  } cases[] = {
      {"1920x1080", 1920, 1080},        {"1920", 1920, 720},          {"x1080", 1280, 1080},
      {"+640x+360", 640, 360},          {"1920x1080x", 1920, 1080},   {"0x0", 0, 0},
      {"-1x5", 1280, 5},                {"+x+", 1280, 720},           {"1920 x1080", 1280, 1080},
      {"4294967295x4294967296", 4294967295u, 720}, {"", 1280, 720},   {"160x120\n", 160, 120},
      // The display matrix's rotation follows as a third field.
      {"1280x720x-90\n\n", 720, 1280}, {"1280x720x90", 720, 1280},    {"1280x720x270", 720, 1280},
      {"1280x720x-180", 1280, 720},   {"1280x720x0", 1280, 720},        {"1280x720x\n-90", 720, 1280},
      {"1280x720x45", 1280, 720},     {"1280x720xN/A", 1280, 720},      {"1280x720x90.4", 720, 1280},
  };
  for (const auto& c : cases) {
    ProbeInfo info;
    // "-1x5" fails on the sign and "1920 x1080" on the space, so the width falls back to 1280.
    // "4294967296" overflows, so the height is 720, and "1920x1080x" has an empty rotation that
    // turns nothing.
    read_size(c.output, info);
    EXPECT_EQ(info.width, c.width) << c.output;
    EXPECT_EQ(info.height, c.height) << c.output;
  }
}

TEST(ProbeParsing, Streams) {
  struct Case {
    const char* output;
    const char* audio;
    std::uint32_t width, height, aspect_width;
    bool others;
  } cases[] = {
      {"h264,video,320,180,1:1,90\n\naac,audio\n", "aac", 180, 320, 180, false},
      {"h264,video,161,121,1:1\npcm_s16le,audio\nflac,audio\n", "pcm_s16le", 161, 121, 161, false},
      {"h264,video,160,120,N/A\naac,audio\nsubrip,subtitle,N/A,N/A\nttf,attachment\n", "aac", 160, 120, 160, true},
      {"h264,video,320,180,0:1\nunknown,data\n", "", 320, 180, 320, true},
      {"h264,video,90,320,2:1\n", "", 90, 320, 180, false},
      {"h264,video,720,576,64:45\n", "", 720, 576, 1024, false},
      // Turned a quarter, 2 : 1 pixels become 1 : 2.
      {"h264,video,320,90,2:1,-90\n", "", 90, 320, 45, false},
      {"mjpeg,video,600,600,1:1\nh264,video,320,180,1:1,-90\n", "", 600, 600, 600, false},
      {"", "", 0, 0, 0, false},
      {"garbage", "", 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    // In the first case a 90-degree line swaps to 180×320 and the blank line is ignored. In the
    // mjpeg case the first video stream wins over the later rotated one.
    const SourceStreams s = read_streams(c.output);
    EXPECT_EQ(s.audio, c.audio) << c.output;
    EXPECT_EQ(s.width, c.width) << c.output;
    EXPECT_EQ(s.height, c.height) << c.output;
    EXPECT_EQ(s.aspect_width, c.aspect_width) << c.output;
    EXPECT_EQ(s.others, c.others) << c.output;
  }
}

TEST(ProbeJson, KeysInOrderShortestNumbersNullForNonFinite) {
  EXPECT_EQ(to_json(ProbeInfo{12.5, 29.97002997002997, 1920, 1080}),
            R"({"duration":12.5,"fps":29.97002997002997,"width":1920,"height":1080})");
  // Infinity and NaN both become null, while the largest 32-bit height prints in full.
  EXPECT_EQ(to_json(ProbeInfo{kInf, std::nan(""), 0, 4294967295u}),
            R"({"duration":null,"fps":null,"width":0,"height":4294967295})");
  // 0.1 + 0.2 has no short decimal form, so parsing the JSON back shows that enough digits were
  // written to recover the exact double.
  const double tricky = 0.1 + 0.2;
  const auto back = nlohmann::json::parse(to_json(ProbeInfo{tricky, 25, 1, 1}));
  EXPECT_EQ(back["duration"].get<double>(), tricky);
}

TEST(Probe, MeasuresARealClip) {
  auto info = probe_info(testing::clip(Clip::OneAndHalf));
  ASSERT_TRUE(info) << info.error();
  EXPECT_NEAR(info->duration, 1.5, 0.1);
  EXPECT_EQ(info->fps, 25);
  EXPECT_EQ(info->width, 160u);
  EXPECT_EQ(info->height, 120u);
}

TEST(Probe, AudioOnlyFileGetsDefaults) {
  auto info = probe_info(testing::clip(Clip::AudioOnly));
  ASSERT_TRUE(info) << info.error();
  EXPECT_NEAR(info->duration, 1, 0.1);
  EXPECT_EQ(info->fps, 25);
  // The fps and size queries select v:0, so an audio-only file falls back to 25 fps and 1280×720
  // while its duration still comes from the format.
  EXPECT_EQ(info->width, 1280u);
  EXPECT_EQ(info->height, 720u);
}

// A recording written as a stream has no length in its header.
TEST(Probe, StreamedRecordingGetsItsLengthFromItsPackets) {
  const std::string live = testing::fixture(
      "live.webm", {"-f", "lavfi", "-i", "color=c=gray:size=160x120:rate=25:duration=2", "-c:v", "libvpx-vp9",
                    "-deadline", "realtime", "-live", "1"});
  // This confirms that the header really lacks a duration, so the packet path is the one measured.
  ASSERT_EQ(testing::probe_entry(live, "v:0", "format=duration"), "N/A");
  const auto info = probe_info(live);
  ASSERT_TRUE(info) << info.error();
  EXPECT_NEAR(info->duration, 2.0, 0.05);
}

TEST(Probe, MissingFileHasNoDuration) {
  TempDir tmp;
  // A missing file still lets ffprobe start; with no readable duration on its output, the probe
  // ends with the duration error.
  EXPECT_EQ(probe_info(tmp / "none.mp4"), std::unexpected(std::string("Kunde inte läsa filmlängd")));
}

// A FIFO would hold ffprobe, and every command queued behind it, for ever; a
// name that reads as an option is still the file.
TEST(Probe, SpecialFilesFailAtOnceOptionNamesAreFiles) {
  TempDir tmp;
  const std::string fifo = tmp / "fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO and /dev/zero are refused before any run, with errno 22 in the text; the directory
  // below gets errno 21.
  EXPECT_EQ(probe_info(fifo), std::unexpected(std::string("ffprobe misslyckades: Invalid argument (os error 22)")));
  EXPECT_EQ(probe_info("/dev/zero"),
            std::unexpected(std::string("ffprobe misslyckades: Invalid argument (os error 22)")));
  EXPECT_EQ(probe_info(tmp.path().string()),
            std::unexpected(std::string("ffprobe misslyckades: Is a directory (os error 21)")));
  // The fake tool prints 2 only when its last argument is "./-report", which proves the prefix.
  // Its other runs print nothing, so fps and size take their defaults.
  const auto tool = fake_tool(tmp.path(), "ffprobe", "for a; do last=\"$a\"; done; [ \"$last\" = ./-report ] && echo 2");
  const auto info = probe_with(tool, "-report");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->duration, 2);
}

// Each run's start failure has its own text. A fake ffprobe that loses its
// execute bit after its first (or second) run makes the later run fail to start.
TEST(Probe, StartFailureOfEachRun) {
  TempDir tmp;
  const std::string count = tmp / "count";
  struct Case {
    const char* body;
    const char* want;
  } cases[] = {
      {"exit 0", "ffprobe misslyckades: Permission denied (os error 13)"},
      {"echo 10; chmod -x \"$0\"", "ffprobe (fps) misslyckades: Permission denied (os error 13)"},
      {"echo 10; n=$(cat COUNT 2>/dev/null || echo 0); n=$((n+1)); echo $n > COUNT; [ $n -ge 2 ] && chmod -x \"$0\"",
       "ffprobe (dim) misslyckades: Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    std::string body = c.body;
    // The body names COUNT twice, and both occurrences are replaced with the counter path. The
    // counter makes the third run, the size query, the first one unable to start.
    if (auto at = body.find("COUNT"); at != std::string::npos) {
      body.replace(at, 5, count);
      body.replace(body.find("COUNT"), 5, count);
    }
    const auto tool = fake_tool(tmp.path(), "ffprobe", body);
    // Removing the execute bit before the first run makes the duration query itself fail to start.
    if (std::string(c.body) == "exit 0") ::chmod(tool.c_str(), 0644);
    // The other bodies print "10" so the duration read succeeds and the later query is reached.
    EXPECT_EQ(probe_with(tool, tmp / "v.mp4"), std::unexpected(std::string(c.want)));
  }
}

// Exit status and standard error are not looked at; bytes that are not UTF-8
// make the output unreadable rather than failing the command.
TEST(Probe, OnlyStandardOutputCounts) {
  TempDir tmp;
  const auto tool = fake_tool(tmp.path(), "ffprobe",
                              "case \"$4\" in\n"
                              "  format=duration) echo 7.25; echo noise >&2; exit 1;;\n"
                              "  *) printf '\\377\\n';;\n"
                              "esac");
  auto info = probe_with(tool, "/whatever");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->duration, 7.25);
  // The later runs print a byte that is not UTF-8, so fps and width fall back to 25 and 1280.
  EXPECT_EQ(info->fps, 25);
  EXPECT_EQ(info->width, 1280u);
}

}  // namespace
}  // namespace vorlint::media
