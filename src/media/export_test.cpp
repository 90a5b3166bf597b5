/*
 * Tests the export in three layers: the ffmpeg argument list built from a format, a variant and a
 * source description; the parsing of ffmpeg's progress lines; and whole exports, run with the real
 * ffmpeg or with fake shell tools that print chosen output. Progress events are gathered by Events
 * and checked by expect_well_formed. The OverAnEarlierExport fixture plants a finished film at the
 * output's name, then checks that a failed export leaves it byte for byte and leaves no hidden
 * partial file.
 */
#include "media/export.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "media/process.hpp"
#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {
namespace fs = std::filesystem;
using testing::Clip;
using testing::fake_tool;
using testing::TempDir;
using testing::write_file;

TEST(ExportArguments, H264Block) {
  // An even 1920x1080 picture, an aspect width equal to the width, AAC sound and no other streams:
  // no original_size, no pad, the sound is copied and no -map is added.
  const auto args = export_arguments("/v/in.mov", "/t/e.ass", "/v/in_textad.mp4", "mp4", "23", {"aac", 1920, 1080, 1920, false});
  EXPECT_EQ(args, (std::vector<std::string>{"-loglevel", "error", "-y", "-i", "/v/in.mov", "-vf", "subtitles='/t/e.ass'", "-c:v",
                                            "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p",
                                            "-c:a", "copy", "-movflags", "+faststart", "-progress", "pipe:1",
                                            "-nostats", "/v/in_textad.mp4"}));
}

TEST(ExportArguments, ProResBlock) {
  // The odd 161x121 size needs no pad for ProRes, and FLAC makes no difference because ProRes
  // always writes pcm_s16le.
  const auto args = export_arguments("/v/in.mp4", "/t/e.ass", "/v/in_textad.mov", "prores", "2", {"flac", 161, 121, 161, false});
  EXPECT_EQ(args, (std::vector<std::string>{"-loglevel", "error", "-y", "-i", "/v/in.mp4", "-vf", "subtitles='/t/e.ass'", "-c:v",
                                            "prores_ks", "-profile:v", "2", "-vendor", "apl0", "-pix_fmt",
                                            "yuv422p10le", "-c:a", "pcm_s16le", "-progress", "pipe:1", "-nostats",
                                            "/v/in_textad.mov"}));
}

TEST(ExportArguments, Variants) {
  struct Case {
    const char* format;
    const char* variant;
    const char* option;
    const char* value;
  } cases[] = {
      {"mp4", "23", "-crf", "23"},        {"mp4", "52", "-crf", "18"},        {"mp4", "abc", "-crf", "18"},
      {"mp4", "", "-crf", "18"},          {"mp4", "0", "-crf", "0"},          {"mp4", "+020", "-crf", "20"},
      {"mp4", "51", "-crf", "51"},        {"mp4", "-1", "-crf", "18"},        {"mp4", " 20", "-crf", "18"},
      {"mp4", "4294967319", "-crf", "18"}, {"ProRes", "2", "-crf", "2"},      {"", "16", "-crf", "16"},
      {"prores", "2", "-profile:v", "2"}, {"prores", "0", "-profile:v", "0"}, {"prores", "4", "-profile:v", "3"},
      {"prores", "03", "-profile:v", "3"}, {"prores", "", "-profile:v", "3"}, {"prores", "+2", "-profile:v", "3"},
  };
  for (const auto& c : cases) {
    const auto args = export_arguments("v", "a", "o", c.format, c.variant, {});
    // With an empty source, the first seven words are the input and the filter, and no -map
    // follows, so index 9 is the quality option and index 10 its value. "ProRes" is not "prores"
    // and gets H.264; "52" is above 51 and falls back to 18.
    EXPECT_EQ(args[7 + 2], c.option) << c.format << " " << c.variant;
    EXPECT_EQ(args[7 + 3], c.value) << c.format << " " << c.variant;
  }
}

// Only a source that needs it changes the list: sound MP4 cannot carry, an
// odd displayed size, streams beside picture and sound.
TEST(ExportArguments, WhatASourceNeeds) {
  const std::string plain = "subtitles='a'";
  struct Case {
    const char* name;
    const char* format;
    SourceStreams source;
    std::string filter;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"unknown source", "mp4", {}, plain, {"-c:a", "copy"}, {"-map", "aac"}},
      {"no sound", "mp4", {"", 640, 360, 640, false}, plain, {"copy"}, {"aac"}},
      {"Opus into MP4", "mp4", {"opus", 640, 360, 640, false}, plain, {"copy"}, {"aac"}},
      {"PCM into MP4", "mp4", {"pcm_s16le", 640, 360, 640, false}, plain, {"-c:a", "aac", "-b:a", "192k"}, {"copy"}},
      {"FLAC into MP4", "mp4", {"flac", 640, 360, 640, false}, plain, {"aac"}, {"copy"}},
      {"PCM into ProRes", "prores", {"pcm_s16le", 640, 360, 640, false}, plain, {"pcm_s16le"}, {"aac"}},
      {"odd both ways", "mp4", {"aac", 161, 121, 161, false},
       plain + ",pad=162:122,fillborders=right=1:bottom=1:mode=smear", {}, {}},
      {"odd height only", "mp4", {"aac", 720, 1281, 720, false},
       plain + ",pad=720:1282,fillborders=right=0:bottom=1:mode=smear", {}, {}},
      {"odd size into ProRes", "prores", {"aac", 161, 121, 161, false}, plain, {}, {}},
      {"subtitle stream", "mp4", {"aac", 640, 360, 640, true}, plain, {"-map", "0:v:0", "0:a:0?"}, {}},
      {"2 : 1 pixels", "prores", {"aac", 90, 320, 180, false}, plain + ":original_size=180x320", {}, {}},
  };
  // In "odd both ways", 161x121 grows to 162x122 with one smeared column and one smeared row. In
  // "2 : 1 pixels", the stored width is 90 and the aspect width 180, so libass is told 180x320.
  for (const auto& c : cases) {
    const auto args = export_arguments("v", "a", "o", c.format, "", c.source);
    // Index 6 holds the -vf filter text.
    EXPECT_EQ(args[6], c.filter) << c.name;
    for (const auto& word : c.present) EXPECT_NE(std::ranges::find(args, word), args.end()) << c.name << " " << word;
    for (const auto& word : c.absent) EXPECT_EQ(std::ranges::find(args, word), args.end()) << c.name << " " << word;
  }
}

TEST(ExportProgress, LineTable) {
  // NaN must give 0, just as zero and negative durations do.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* line;
    double duration;
    std::optional<double> want;
  } cases[] = {
      {"out_time_us=15000000", 60, 25},
      {"out_time_us=15000000", 10, 99},
      {"out_time_us=-9223372036854775807", 10, 0},
      {"out_time_us=15000000", 0, 0},
      {"out_time_us=15000000", -5, 0},
      {"out_time_us=15000000", nan, 0},
      {"out_time_us=N/A", 60, std::nullopt},
      {"out_time_us=", 60, std::nullopt},
      {"out_time_us= 5000000 ", 10, 50},
      {"out_time_us=1234567", 10, 12.34567},
      {"out_time_ms=5000000", 10, std::nullopt},
      {" out_time_us=5000000", 10, std::nullopt},
      {"progress=end", 10, 100},
      {"   progress=end", 10, 100},
      {"progress=end\r", 10, 100},
      {"progress=continue", 10, std::nullopt},
      {"frame=12", 10, std::nullopt},
      {"", 10, std::nullopt},
  };
  // 15000000 µs is 15 s: that is 25% of 60 s, but 150% of 10 s, which is clamped to 99. A leading
  // space defeats the out_time_us prefix, yet it is trimmed away for progress=end.
  for (const auto& c : cases) EXPECT_EQ(progress_from_line(c.line, c.duration), c.want) << c.line;
}

// Collects progress values under a mutex, since one test exports on a separate std::thread.
struct Events {
  std::mutex lock;
  std::vector<double> values;
  ProgressEmitter emitter() {
    return [this](double p) {
      std::lock_guard g(lock);
      values.push_back(p);
    };
  }
};

// Every event before the last lies between 0 and 99 and none falls below the one before it; the
// last is exactly 100.
void expect_well_formed(const std::vector<double>& events) {
  // An export that emitted nothing never reported progress=end.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), 100);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_GE(events[i], 0);
    EXPECT_LE(events[i], 99);
    EXPECT_LE(events[i], events[i + 1]);
  }
}

// Both formats from a folder whose name holds the characters that ffmpeg's
// filter syntax cares about, checked by ffprobe.
TEST(Export, BothFormatsFromAnAwkwardFolder) {
  TempDir tmp("export");
  // The colon, quote, brackets, comma and non-ASCII letters all have to pass through
  // escape_for_filter into the subtitles filter.
  const fs::path dir = tmp.path() / "Film: it's [v1], åäö";
  fs::create_directory(dir);
  const std::string video = (dir / "in.mp4").string(), ass = (dir / "vorlint_export.ass").string();
  fs::copy_file(testing::clip(Clip::OneAndHalf), video);
  write_file(ass, testing::ass_script(160, 120));

  struct Case {
    const char* format;
    const char* variant;
    const char* out;
    const char* codec;
    const char* profile;
    const char* pix_fmt;
    const char* audio;
  } cases[] = {
      {"mp4", "23", "in_textad.mp4", "h264", "High", "yuv420p", "aac"},
      {"prores", "3", "in_textad.mov", "prores", "HQ", "yuv422p10le", "pcm_s16le"},
      {"prores", "0", "in_proxy.mov", "prores", "Proxy", "yuv422p10le", "pcm_s16le"},
  };
  for (const auto& c : cases) {
    Events events;
    const std::string out = (dir / c.out).string();
    EXPECT_EQ(export_video_blocking(events.emitter(), video, ass, out, c.format, c.variant, 1.5), out);
    EXPECT_EQ(testing::probe_entry(out, "v:0", "stream=codec_name,profile,pix_fmt,width,height"),
              std::string(c.codec) + "\n" + c.profile + "\n160\n120\n" + c.pix_fmt)
        << c.format;
    EXPECT_EQ(testing::probe_entry(out, "a:0", "stream=codec_name"), c.audio) << c.format;
    expect_well_formed(events.values);
  }
}

TEST(Export, SourceWithoutAudio) {
  TempDir tmp;
  const std::string ass = tmp / "e.ass", out = tmp / "out.mp4";
  write_file(ass, testing::ass_script(160, 120));
  Events events;
  EXPECT_EQ(export_video_blocking(events.emitter(), testing::clip(Clip::NoAudio), ass, out, "mp4", "28", 1), out);
  // ffprobe prints nothing, because with an empty audio codec the export uses -c:a copy and so
  // adds no sound.
  EXPECT_EQ(testing::probe_entry(out, "a", "stream=codec_name"), "");
  expect_well_formed(events.values);
}

// A duration shorter than the clip drives the percentage past 99: it stays 99
// until ffmpeg reports the end.
TEST(Export, ProgressIsClampedBelowTheEnd) {
  TempDir tmp;
  const std::string ass = tmp / "e.ass", out = tmp / "out.mp4";
  write_file(ass, testing::ass_script(160, 120));
  Events events;
  // A stated duration of 0.5 s makes the later out_time values clamp to 99 until progress=end
  // brings 100.
  ASSERT_EQ(export_video_blocking(events.emitter(), testing::clip(Clip::OneAndHalf), ass, out, "mp4", "", 0.5), out);
  expect_well_formed(events.values);
  ASSERT_GE(events.values.size(), 2u);
  // The event just before the final 100 is the clamped value.
  EXPECT_EQ(events.values[events.values.size() - 2], 99);
}

TEST(Export, FailingEncodeReportsTheLastSixLines) {
  TempDir tmp;
  Events events;
  // The source is missing, so ffmpeg fails before writing any progress, and its error line becomes
  // the reason.
  auto r = export_video_blocking(events.emitter(), tmp / "missing.mp4", tmp / "e.ass", tmp / "o.mp4", "mp4", "18", 1);
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().starts_with("Export misslyckades:\n")) << r.error();
  EXPECT_NE(r.error().find("No such file or directory"), std::string::npos) << r.error();
  EXPECT_TRUE(events.values.empty());
}

TEST(Export, FakeToolShapes) {
  TempDir tmp;
  struct Case {
    const char* what;
    std::string script;
    std::expected<std::string, std::string> want;
    std::vector<double> events;
  } cases[] = {
      {"eight lines", "for i in 1 2 3 4 5 6 7 8; do echo \"line $i\" >&2; done; exit 1",
       std::unexpected(std::string("Export misslyckades:\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8")), {}},
      {"CR LF and no final line feed", "printf 'a\\r\\nb\\r\\nc' >&2; exit 1",
       std::unexpected(std::string("Export misslyckades:\na\nb\nc")), {}},
      {"standard error not UTF-8", "printf 'fine\\nbad \\377\\n' >&2; exit 1",
       std::unexpected(std::string("Export misslyckades:\n")), {}},
      {"exit status 1 with progress", "printf 'out_time_us=5000000\\nprogress=end\\n'; exit 1",
       std::unexpected(std::string("Export misslyckades:\n")), {50, 100}},
      {"every line counts, CR LF too",
       "printf 'frame=1\\nout_time_us=N/A\\nout_time_us=1000000\\r\\nout_time_us=1000000\\nprogress=continue\\n"
       "  progress=end \\r\\n'",
       std::string("OUT"), {10, 10, 100}},
      // Without the end reported, the film may be cut short: no success.
      {"a line that is not UTF-8 stops the reading",
       "printf 'out_time_us=2000000\\n\\377\\nout_time_us=3000000\\nprogress=end\\n'",
       std::unexpected(std::string("Export misslyckades:\n")), {20}},
      {"status 0 without the end", "printf 'out_time_us=2000000\\n'; echo stopped >&2",
       std::unexpected(std::string("Export misslyckades:\nstopped")), {20}},
      {"last line without line feed", "printf 'out_time_us=1000000\\nprogress=end'", std::string("OUT"), {10, 100}},
  };
  // With a 10 s duration: eight standard-error lines keep the last six (3 to 8); standard error
  // that is not UTF-8 gives an empty reason; progress followed by exit 1 still emits 50 and 100
  // but fails; out_time_us=1000000 gives 10, with or without CR LF; after a non-UTF-8 line,
  // reading stops at 20 and the end is never seen.
  for (auto& c : cases) {
    // The fake writes a film into the file it was given (its last argument).
    const auto tool = fake_tool(tmp.path(), "ffmpeg", "for a; do out=\"$a\"; done; echo film > \"$out\"\n" + c.script);
    Events events;
    const std::string out = tmp / "OUT.mp4";
    auto want = c.want;
    // A success is compared against this case's output path rather than a fixed word.
    if (want) want = out;
    EXPECT_EQ(export_with(tool, events.emitter(), "v", "a", out, "mp4", "18", 10), want) << c.what;
    EXPECT_EQ(events.values, c.events) << c.what;
    EXPECT_EQ(fs::exists(out), want.has_value()) << c.what;
    // The fake tool plus the film on success, or the tool alone on failure: the partial file never
    // survives.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1 + want.has_value())
        << c.what << ": only the fake tool and a finished film";
    fs::remove(out);
  }
}

TEST(Export, AThrowingEmitterDoesNotStopTheEncode) {
  TempDir tmp;
  const auto tool = fake_tool(tmp.path(), "ffmpeg", "printf 'out_time_us=1000000\\nprogress=end\\n'");
  int calls = 0;
  const ProgressEmitter emit = [&](double) {
    ++calls;
    throw std::runtime_error("window gone");
  };
  EXPECT_EQ(export_with(tool, emit, "v", "a", tmp / "o.mp4", "mp4", "18", 10), tmp / "o.mp4");
  // One call for 10% and one for 100%, each throwing, and the export still returns its path.
  EXPECT_EQ(calls, 2);
}

TEST(Export, StartAndWaitFailures) {
  TempDir tmp;
  Events events;
  // A tool path that does not exist fails at the start stage with ENOENT's text.
  EXPECT_EQ(export_with(tmp / "no-ffmpeg", events.emitter(), "v", "a", tmp / "o", "mp4", "18", 1),
            std::unexpected(std::string("Kunde inte starta ffmpeg: No such file or directory (os error 2)")));
  // With SIGCHLD ignored the kernel reaps the child itself and waitpid fails.
  const auto tool = fake_tool(tmp.path(), "ffmpeg", "exit 0");
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  // SIGCHLD is restored right after this one call, so ignoring it affects nothing else in the
  // process.
  auto r = export_with(tool, events.emitter(), "v", "a", tmp / "o", "mp4", "18", 1);
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(r, std::unexpected(std::string("ffmpeg-vänta misslyckades: No child processes (os error 10)")));
}

// An export on a worker thread and a preview render on this one run side by
// side; both finish and the export's events arrive.
TEST(Export, RunsAlongsideAProxyRender) {
  TempDir tmp;
  const std::string ass = tmp / "e.ass";
  write_file(ass, testing::ass_script(160, 120));
  const std::string video = testing::clip(Clip::OneAndHalf);
  Events events;
  Result<std::string> exported;
  // The export writes ProRes on a std::thread while render_proxy runs here; both read the same
  // clip and script.
  std::thread worker([&] {
    exported = export_video_blocking(events.emitter(), video, ass, tmp / "out.mov", "prores", "3", 1.5);
  });
  const auto proxy = render_proxy(video, ass, tmp / "proxy.mp4");
  worker.join();
  EXPECT_EQ(proxy, tmp / "proxy.mp4");
  EXPECT_EQ(exported, tmp / "out.mov");
  expect_well_formed(events.values);
}

// An earlier good film at the output's name, and a new export that fails in
// each way a real one can: it stays byte for byte, and no partial file is left.
class OverAnEarlierExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ass_ = tmp_ / "e.ass";
    write_file(ass_, testing::ass_script(160, 120));
  }
  void plant_earlier(const std::string& out) {
    earlier_ = "an earlier export, kept until a new one is finished";
    write_file(out, earlier_);
  }
  void expect_untouched(const std::string& out) {
    // The content must match byte for byte, and no dot-named file may be left, since partial files
    // are hidden behind a leading dot.
    EXPECT_EQ(testing::read_file(out), earlier_);
    for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "partial file left: " << entry.path();
  }
  TempDir tmp_{"export-over"};
  std::string ass_;
  std::string earlier_;
};

TEST_F(OverAnEarlierExport, FfmpegFailingOrKilledLeavesItAndSuccessReplacesIt) {
  const std::string out = tmp_ / "in_textad.mp4";
  plant_earlier(out);
  const std::string broken = tmp_ / "broken.mp4";
  write_file(broken, "not a film\n");
  Events events;
  // A text file as the source makes ffmpeg fail on its input.
  auto failed = export_video_blocking(events.emitter(), broken, ass_, out, "mp4", "20", 1);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Export misslyckades:\n")) << failed.error();
  // Errors only: the reason, not the encoder's start-up banner.
  EXPECT_NE(failed.error().find("Invalid data found when processing input"), std::string::npos) << failed.error();
  // -loglevel error keeps the encoder's banner out of standard error, so it cannot crowd out the
  // reason.
  EXPECT_EQ(failed.error().find("libx264"), std::string::npos) << failed.error();
  expect_untouched(out);

  // The real ffmpeg, at the pace of the clip, killed half-way.
  const auto killed = fake_tool(tmp_.path(), "ffmpeg", "(sleep 0.6; kill -9 $$) & exec ffmpeg -re \"$@\"");
  ASSERT_FALSE(export_with(killed, events.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "mp4", "20", 1.5));
  expect_untouched(out);
  fs::remove(killed);

  // With the real ffmpeg and nothing in the way, the new film replaces the earlier one.
  ASSERT_EQ(export_video_blocking(events.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "mp4", "20", 1.5),
            out);
  EXPECT_EQ(testing::probe_entry(out, "v:0", "stream=codec_name"), "h264");
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 3)
      << "the script, the broken source and the film";
}

// Disk full on a small file system of the test's own (root can mount one;
// elsewhere the test is skipped).
TEST_F(OverAnEarlierExport, DiskFullNamesTheReason) {
  const fs::path mount = tmp_.path() / "small";
  fs::create_directory(mount);
  // A 256 KiB tmpfs is too small for the ProRes film, so the write fails with ENOSPC.
  if (::mount("vorlint-test", mount.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  const std::string out = (mount / "in_textad.mov").string();
  plant_earlier(out);
  Events events;
  auto r = export_video_blocking(events.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "prores", "3", 1.5);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Export misslyckades:\n")) << r.error();
  EXPECT_NE(r.error().find("No space left on device"), std::string::npos) << r.error();
  // The earlier film sits on the same small file system and must survive the failed write.
  expect_untouched(out);
  ::umount2(mount.c_str(), MNT_DETACH);
}

// Two exports to one path at once each write their own file; the one that
// lands last is a whole film, not a mix of both.
TEST_F(OverAnEarlierExport, TwoExportsToOnePathAtOnce) {
  const std::string out = tmp_ / "in_textad.mp4";
  Events a, b;
  Result<std::string> first, second;
  // Different crf values (20 and 26) make two different films racing for one name.
  std::thread worker(
      [&] { first = export_video_blocking(a.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "mp4", "20", 1.5); });
  // This thread runs the second export while the worker runs the first.
  second = export_video_blocking(b.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "mp4", "26", 1.5);
  worker.join();
  EXPECT_EQ(first, out);
  EXPECT_EQ(second, out);
  // Decoding the whole output with no error shows it is one complete film.
  auto decoded = run_captured("ffmpeg", {"-v", "error", "-i", out, "-f", "null", "-"});
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->succeeded());
  EXPECT_EQ(decoded->err, "");
  // Only the script and the film remain: neither export's partial file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), 2);
}

// The app's own standard input is a pipe with a "q" in it: ffmpeg never sees
// it and the film is whole.
TEST_F(OverAnEarlierExport, WhatIsTypedIntoTheAppNeverReachesFfmpeg) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(fds[0], STDIN_FILENO);
  ASSERT_EQ(::write(fds[1], "q\nq\n", 4), 4);
  const std::string out = tmp_ / "in_textad.mp4";
  Events events;
  // -re slows the encode to real time, so a q read from standard input would cut it short.
  const auto slow = fake_tool(tmp_.path(), "ffmpeg", "exec ffmpeg -re \"$@\"");
  const auto r = export_with(slow, events.emitter(), testing::clip(Clip::OneAndHalf), ass_, out, "mp4", "20", 1.5);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_EQ(r, out);
  EXPECT_EQ(testing::probe_entry(out, "v:0", "stream=nb_frames"), "38");
}

// A source whose name reads as an option ("-report" would make ffmpeg write a
// log into the working folder) is read as the file it is.
TEST_F(OverAnEarlierExport, ASourceNamedLikeAnOption) {
  const fs::path cwd = fs::current_path();
  // Works in the scratch folder, so the relative "-report" names the copied clip and any log would
  // land where the loop below looks.
  fs::current_path(tmp_.path());
  fs::copy_file(testing::clip(Clip::NoAudio), "-report");
  Events events;
  const auto r = export_video_blocking(events.emitter(), "-report", ass_, tmp_ / "o.mp4", "mp4", "20", 1);
  // Restored before any expectation, so a failure cannot leave the process in the scratch folder.
  fs::current_path(cwd);
  EXPECT_EQ(r, tmp_ / "o.mp4");
  for (const auto& entry : fs::directory_iterator(tmp_.path()))
    EXPECT_FALSE(entry.path().extension() == ".log") << entry.path();
}

TEST(Export, SpecialFilesStartNothing) {
  TempDir tmp;
  const std::string fifo = tmp / "fifo.mp4";
  // special_file_error refuses a FIFO before ffmpeg starts or a partial file is created, so the
  // folder holds only the FIFO.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Events events;
  EXPECT_EQ(export_video_blocking(events.emitter(), fifo, "a.ass", tmp / "o.mp4", "mp4", "20", 1),
            std::unexpected(std::string("Kunde inte starta ffmpeg: Invalid argument (os error 22)")));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vorlint::media
