/*
 * Tests of proxy_arguments, render_proxy and render_proxy_with. Some run the real ffmpeg on test
 * clips and probe what it wrote. Others use fake_tool, a script named ffmpeg, to set the exit
 * status and standard error, or to leave a marker file that shows whether anything started.
 * Together they pin the exact argument list, the path escaping for the subtitles filter, the
 * checks on the video before a start, and the Swedish error texts built from the last lines of
 * standard error.
 */
#include "media/proxy.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
namespace fs = std::filesystem;
using testing::Clip;
using testing::fake_tool;
using testing::TempDir;
using testing::write_file;

// The script path a:b.ass shows its colon escaped as \: inside the single-quoted filter value,
// while the absolute input and output paths pass unchanged.
TEST(ProxyArguments, ErrorsOnlyThenTheSeventeenInOrder) {
  EXPECT_EQ(proxy_arguments("/v/in.mp4", "/t/a:b.ass", "/t/out.mp4"),
            (std::vector<std::string>{"-loglevel", "error", "-y", "-i", "/v/in.mp4", "-vf", R"(scale=640:2*round(320*ih/(iw*sar)),setsar=1,subtitles='/t/a\:b.ass')",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "12",
                                      "-an", "-movflags", "+faststart", "/t/out.mp4"}));
}

// The subtitles filter opens the script itself, so a render succeeds only when
// ffmpeg's parsing gave back the exact path. The temporary folder is the
// user's choice: every name must work.
TEST(Proxy, RendersFromFoldersWithAwkwardNames) {
  // Each folder name holds characters that ffmpeg's filter syntax treats specially (quote, colon,
  // brackets, comma, semicolon, equals, backslash), or letters outside ASCII. A render succeeds
  // only if the escaping gives back the exact path.
  const std::string names[] = {
      "colon:here", "it's", "[brackets]", "comma,here", "semi;colon", "with space", R"(back\slash)", "a=b",
      "räksmörgås åäö", R"(all: ' [ ] , ; = \ ö)",
  };
  TempDir tmp("proxy");
  const std::string source = testing::clip(Clip::WithAudio);
  for (const auto& name : names) {
    const fs::path dir = tmp.path() / name;
    fs::create_directory(dir);
    const std::string video = (dir / "in.mp4").string(), ass = (dir / "vorlint_1.ass").string(),
                      out = (dir / "vorlint_proxy_1.mp4").string();
    fs::copy_file(source, video);
    write_file(ass, testing::ass_script(160, 120));
    EXPECT_EQ(render_proxy(video, ass, out), out) << name;
    EXPECT_GT(fs::file_size(out), 0u) << name;
  }
  // What a proxy is: 640 wide, the height following, no sound.
  const std::string last = (tmp.path() / names[std::size(names) - 1] / "vorlint_proxy_1.mp4").string();
  // A height of 480 at width 640 means 320*ih/(iw*sar) came to 240, so the clip's picture has a
  // 4:3 shape on screen.
  EXPECT_EQ(testing::probe_entry(last, "v:0", "stream=codec_name,width,height"), "h264\n640\n480");
  // An empty answer for stream a means the proxy has no audio, as -an asks, even though the source
  // clip has sound.
  EXPECT_EQ(testing::probe_entry(last, "a", "stream=codec_name"), "");
}

TEST(Proxy, OverwritesAnExistingOutput) {
  TempDir tmp;
  const std::string ass = tmp / "s.ass", out = tmp / "out.mp4";
  write_file(ass, testing::ass_script(160, 120));
  write_file(out, "old bytes");
  // The output already exists; -y in the arguments lets ffmpeg replace it, and the probe shows an
  // h264 stream now.
  EXPECT_EQ(render_proxy(testing::clip(Clip::NoAudio), ass, out), out);
  EXPECT_EQ(testing::probe_entry(out, "v:0", "stream=codec_name"), "h264");
}

TEST(Proxy, MissingVideoStartsNothing) {
  TempDir tmp;
  const std::string marker = tmp / "ran";
  // The fake tool only touches a marker, so the missing marker proves nothing was started once
  // stat found no video.
  const auto tool = fake_tool(tmp.path(), "ffmpeg", "touch '" + marker + "'");
  const std::string video = tmp / "gone.mp4";
  EXPECT_EQ(render_proxy_with(tool, video, tmp / "s.ass", tmp / "o.mp4"),
            std::unexpected("Videofilen finns inte: " + video));
  EXPECT_FALSE(fs::exists(marker));
}

// A name that looks like an option or a protocol still reaches ffmpeg as a file.
TEST(ProxyArguments, RelativePathsAreNeverOptions) {
  // as_file_argument puts ./ before both relative names: at index 4, the input right after -i, and
  // at the end, the output.
  const auto args = proxy_arguments("-report", "/t/s.ass", "pipe:1");
  EXPECT_EQ(args[4], "./-report");
  EXPECT_EQ(args.back(), "./pipe:1");
}

// A FIFO, a device or a folder as the video fails before ffmpeg starts, which
// would otherwise wait on a FIFO for ever, and every command with it.
TEST(Proxy, SpecialFilesStartNothing) {
  TempDir tmp;
  const std::string marker = tmp / "ran";
  const auto tool = fake_tool(tmp.path(), "ffmpeg", "touch '" + marker + "'");
  const std::string fifo = tmp / "fifo.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO, /dev/zero and a path with an embedded NUL give EINVAL, and a folder gives EISDIR. Each
  // is reported as "Kunde inte starta ffmpeg" with its OS text, and the marker shows the tool
  // never ran.
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "Invalid argument (os error 22)"},
      {"/dev/zero", "Invalid argument (os error 22)"},
      {tmp.path().string(), "Is a directory (os error 21)"},
      {testing::clip(Clip::NoAudio) + std::string(1, '\0') + "x", "Invalid argument (os error 22)"},
  };
  for (const auto& [video, why] : cases)
    EXPECT_EQ(render_proxy_with(tool, video, tmp / "s.ass", tmp / "o.mp4"),
              std::unexpected("Kunde inte starta ffmpeg: " + why))
        << video;
  EXPECT_FALSE(fs::exists(marker));
}

TEST(Proxy, MissingScriptShowsTheLastLinesOfFfmpeg) {
  TempDir tmp;
  // A missing subtitle script makes the real ffmpeg fail. The message keeps at most five lines of
  // its standard error, which means at most four line feeds and none at the end.
  auto r = render_proxy(testing::clip(Clip::WithAudio), tmp / "gone.ass", tmp / "o.mp4");
  ASSERT_FALSE(r);
  const std::string head = "Proxy-rendering misslyckades:\n";
  ASSERT_TRUE(r.error().starts_with(head)) << r.error();
  const std::string tail = r.error().substr(head.size());
  EXPECT_FALSE(tail.empty());
  EXPECT_LE(std::count(tail.begin(), tail.end(), '\n'), 4);
  EXPECT_FALSE(tail.ends_with("\n"));
}

TEST(Proxy, FailureTextFromStandardError) {
  TempDir tmp;
  const std::string video = testing::clip(Clip::WithAudio);
  struct Case {
    const char* what;
    std::string script, want;
  } cases[] = {
      {"two lines", "printf 'one\\ntwo\\n' >&2; exit 1", "one\ntwo"},
      {"eight lines", "for i in 1 2 3 4 5 6 7 8; do echo \"line $i\" >&2; done; exit 1",
       "line 4\nline 5\nline 6\nline 7\nline 8"},
      {"CR LF", "printf 'a\\r\\nb\\r\\n' >&2; exit 1", "a\nb"},
      {"no final line feed", "printf 'a\\nb' >&2; exit 1", "a\nb"},
      {"empty", "echo only on stdout; exit 1", ""},
      {"invalid UTF-8", "printf 'bad \\377 byte\\n' >&2; exit 2", "bad \xEF\xBF\xBD byte"},
      {"killed", "echo dying >&2; kill -KILL $$", "dying"},
  };
  for (const auto& c : cases) {
    const auto tool = fake_tool(tmp.path(), "ffmpeg", c.script);
    EXPECT_EQ(render_proxy_with(tool, video, tmp / "s.ass", tmp / "o.mp4"),
              std::unexpected("Proxy-rendering misslyckades:\n" + c.want))
        << c.what;
  }
}

TEST(Proxy, SuccessReturnsTheOutputPathUnchanged) {
  TempDir tmp;
  const auto tool = fake_tool(tmp.path(), "ffmpeg", "echo chatter; echo more >&2");
  // The path comes back exactly as given, not normalized, and exit 0 alone counts as success: the
  // fake writes no file and ignores its arguments.
  const std::string out = "relative/../odd name.mp4";
  EXPECT_EQ(render_proxy_with(tool, testing::clip(Clip::WithAudio), "x.ass", out), out);
}

TEST(Proxy, ToolThatCannotStart) {
  TempDir tmp;
  // A tool path that does not exist fails at the start stage, and its ENOENT is shown as the OS
  // text with code 2.
  EXPECT_EQ(render_proxy_with(tmp / "no-ffmpeg", testing::clip(Clip::WithAudio), "x.ass", "o.mp4"),
            std::unexpected(std::string("Kunde inte starta ffmpeg: No such file or directory (os error 2)")));
}

}  // namespace
}  // namespace vorlint::media

namespace vorlint::media {
namespace {

// White space at the end of the path is trimmed by ffmpeg's option parser
// unless it is escaped.
TEST(Proxy, ScriptNameEndingInWhiteSpace) {
  TempDir tmp;
  // The script is written under the name ending in a space, so the render succeeds only if that
  // exact path reaches the subtitles filter.
  const std::string ass = tmp / "vorlint_1.ass ", out = tmp / "o.mp4";
  write_file(ass, testing::ass_script(160, 120));
  EXPECT_EQ(render_proxy(testing::clip(Clip::NoAudio), ass, out), out);
}

}  // namespace
}  // namespace vorlint::media
