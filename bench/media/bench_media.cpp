// Times the media commands against ffmpeg run directly with the identical
// argument vector, on a generated 20-second 1920x1080 clip, and measures what
// the export's progress handling costs per line.
//
//   bench_media <work folder> [runs] [operations: any of proxy,mp4,prores]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "media/commands.hpp"
#include "media/export.hpp"
#include "media/process.hpp"
#include "media/proxy.hpp"
#include "media/tool_locator.hpp"

// The process environment, handed unchanged by posix_spawn to each ffmpeg started directly.
extern char** environ;

namespace fs = std::filesystem;
using namespace vorlint::media;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds on the steady clock, which changes to the system clock do not move.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds used so far by this process and by its reaped children: the
// measure that the other work on a shared machine disturbs least.
double cpu_seconds() {
  // Adds user and system time of one getrusage scope; e.g. 1 s 500000 µs user and 0 s 700000 µs
  // system give 1 + 1.2 = 2.2 s.
  const auto total = [](int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  // RUSAGE_CHILDREN covers only children already waited for, so a measured step must reap its
  // ffmpeg before returning for its CPU to count.
  return total(RUSAGE_SELF) + total(RUSAGE_CHILDREN);
}

// One timing: elapsed wall seconds and the CPU seconds spent meanwhile by this process and its
// reaped children.
struct Sample {
  double wall, cpu;
};

// Reads CPU before and after f, so the difference includes any child that f spawns and reaps.
template <typename F>
Sample measure(F&& f) {
  const double cpu = cpu_seconds();
  const auto start = Clock::now();
  f();
  return {seconds_since(start), cpu_seconds() - cpu};
}

// Takes the samples by value so sorting leaves the caller's vector alone. With an odd count it is
// the middle value; with an even count the mean of the two middle ones, e.g. {1,3,4,9} gives 3.5.
// runs is at least 1, so compare never passes an empty vector.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ffmpeg as a shell would start it with its output thrown away: no pipes, no
// reading, just spawn and wait.
void run_direct(const std::string& ffmpeg, const std::vector<std::string>& args, bool stdin_null) {
  // The child's stdout and stderr go to /dev/null, and its stdin too when stdin_null, so no pipe
  // is read.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_null) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv[0] is the ffmpeg path itself; the const_cast only fits posix_spawn's char* parameter
  // type.
  std::vector<char*> argv{const_cast<char*>(ffmpeg.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "spawn failed\n");
    std::exit(1);
  }
  // Waiting here reaps the child, which puts its CPU time into RUSAGE_CHILDREN before measure
  // reads it.
  int status;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  // A crash or non-zero exit ends the whole benchmark with status 1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "direct ffmpeg failed\n");
    std::exit(1);
  }
}

// Wall time alone, without the CPU readings that measure takes.
template <typename F>
double timed(F&& f) {
  const auto start = Clock::now();
  f();
  return seconds_since(start);
}

// Any failed Result prints its error with the step's name and exits with status 1.
void check(const Result<std::string>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().c_str());
    std::exit(1);
  }
}

// A clip already in the folder is reused. Otherwise ffmpeg writes partial.mp4 and it is renamed
// only after success, so an interrupted run never leaves a broken file under the name a later run
// reuses.
std::string make_clip(const std::string& ffmpeg, const fs::path& dir) {
  const fs::path clip = dir / "source-1080p-20s.mp4";
  if (fs::exists(clip)) return clip.string();
  const fs::path partial = dir / "partial.mp4";
  std::fprintf(stderr, "making the 20-s 1920x1080 clip...\n");
  auto done = run_captured(ffmpeg,
                           {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=20",
                            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=20", "-c:v",
                            "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                            partial.string()});
  if (!done || !done->succeeded()) {
    std::fprintf(stderr, "could not make the clip\n");
    std::exit(1);
  }
  fs::rename(partial, clip);
  return clip.string();
}

// Ten events, each 1.8 s long with a 0.2 s gap: event i runs from 2i s to 2i+1.8 s, e.g. i = 3
// gives 0:00:06.00–0:00:07.80 reading "Replik 4", and the last ends at 19.80 inside the 20-s clip.
std::string ass_for_1080p() {
  std::string s =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\nScaledBorderAndShadow: yes\n\n"
      "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
      "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
      "MarginL, MarginR, MarginV, Encoding\n"
      "Style: Default,Helvetica Neue,66,&H00FFFFFF,&H00FFFFFF,&H00000000,&H66000000,0,0,0,0,100,100,0,0,4,0,0,2,"
      "0,0,0,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  for (int i = 0; i < 10; ++i) {
    const int a = i * 2, b = i * 2 + 1;
    char line[200];
    std::snprintf(line, sizeof line,
                  "Dialogue: 0,0:00:%02d.00,0:00:%02d.80,Default,,0,0,0,,{\\an2\\pos(960,940)}Replik %d\\Nrad två\n",
                  a, b, i + 1);
    s += line;
  }
  return s;
}

// One table line: the medians for the engine's call and for ffmpeg started directly.
struct Row {
  std::string name;
  Sample ours, direct;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_media <work folder> [runs] [proxy,mp4,prores]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  // runs defaults to 3; a non-numeric or negative argument reads as 0 or less and is raised to 1.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // Operations are matched as substrings of this argument, so "prores,proxy" picks both and the
  // order does not matter.
  const std::string only = argc > 3 ? argv[3] : "proxy,mp4,prores";
  const auto wanted = [&](const std::string& op) { return only.find(op) != std::string::npos; };
  fs::create_directories(dir);
  const auto ffmpeg = find_binary("ffmpeg");
  if (!ffmpeg) {
    std::fprintf(stderr, "no ffmpeg\n");
    return 1;
  }
  const std::string video = make_clip(*ffmpeg, dir);
  const std::string ass = (dir / "vorlint_bench.ass").string();
  check(write_ass(ass_for_1080p(), ass), "write_ass");

  std::vector<Row> rows;
  const auto compare = [&](const std::string& name, const std::function<void()>& ours,
                           const std::vector<std::string>& args, bool stdin_null) {
    std::vector<double> wall_a, wall_b, cpu_a, cpu_b;
    // Alternate the two, and which of them goes first, so that a change in
    // machine load hits both alike.
    for (int i = 0; i < runs; ++i) {
      Sample a, b;
      const auto direct = [&] { run_direct(*ffmpeg, args, stdin_null); };
      // Even-numbered runs time ours first, odd ones time direct first.
      if (i % 2 == 0) {
        a = measure(ours);
        b = measure(direct);
      } else {
        b = measure(direct);
        a = measure(ours);
      }
      wall_a.push_back(a.wall), cpu_a.push_back(a.cpu), wall_b.push_back(b.wall), cpu_b.push_back(b.cpu);
      std::fprintf(stderr, "%s run %d: ours %.3f s (cpu %.3f), direct %.3f s (cpu %.3f)\n", name.c_str(), i + 1,
                   a.wall, a.cpu, b.wall, b.cpu);
    }
    // Each of the four series gets its own median, so ours' wall and CPU figures may come from
    // different runs.
    rows.push_back({name, {median(wall_a), median(cpu_a)}, {median(wall_b), median(cpu_b)}});
  };

  const std::string proxy_out = (dir / "vorlint_proxy_1.mp4").string();
  // The direct proxy run reads stdin from /dev/null; the direct export runs below keep this
  // process's stdin.
  if (wanted("proxy"))
    compare("render_proxy (640 px, ultrafast)", [&] { check(render_proxy(video, ass, proxy_out), "proxy"); },
          proxy_arguments(video, ass, proxy_out), true);

  // Counts progress events; the exports below add to it too, which is why it is reset before the
  // piped test.
  long events = 0;
  const ProgressEmitter count = [&](double) { ++events; };
  for (const auto& [format, variant, file] :
       {std::tuple{"mp4", "18", "out_textad.mp4"}, std::tuple{"prores", "3", "out_textad.mov"}}) {
    if (!wanted(format)) continue;
    const std::string out = (dir / file).string();
    const std::string label = std::string("export_video_blocking (") + format + ", " + variant + ")";
    compare(label,
            [&] { check(export_video_blocking(count, video, ass, out, format, variant, 20), "export"); },
            export_arguments(video, ass, out, format, variant), false);
  }

  // Progress handling per line, two ways: the line handling alone, and the
  // whole road from a pipe through the line splitter into the emitter.
  const std::string block =
      "frame=250\nfps=41.7\nstream_0_0_q=28.0\nbitrate=1200.5kbits/s\ntotal_size=1500000\n"
      "out_time_us=10000000\nout_time_ms=10000000\nout_time=00:00:10.000000\ndup_frames=0\ndrop_frames=0\n"
      "speed=1.67x\nprogress=continue\n";
  const auto block_lines = vorlint::split_lines(block);
  // 200000 blocks of 12 lines make 2.4 million lines per measurement.
  constexpr int kBlocks = 200000;
  // Summing the parsed values and printing the sum at the end keeps the parse loop's results in
  // use.
  double sink = 0;
  const double handling = timed([&] {
    for (int i = 0; i < kBlocks; ++i)
      for (const auto& line : block_lines)
        if (vorlint::is_valid_utf8(line))
          if (auto p = progress_from_line(line, 20)) sink += *p;
  });
  const double lines = static_cast<double>(kBlocks) * block_lines.size();

  const fs::path stream = dir / "progress.txt";
  {
    std::ofstream out(stream, std::ios::binary);
    for (int i = 0; i < kBlocks; ++i) out << block;
    // An export counts as done only once ffmpeg reports the end of its work.
    out << "progress=end\n";
  }
  // A shell script standing in for ffmpeg: it ignores its arguments and prints the prepared
  // progress stream, so export_with spends its time only on reading, splitting and parsing.
  const fs::path fake = dir / "fake-ffmpeg";
  {
    std::ofstream out(fake);
    out << "#!/bin/sh\nexec cat '" << stream.string() << "'\n";
  }
  // owner_all includes the execute bit that launching the script needs.
  fs::permissions(fake, fs::perms::owner_all);
  events = 0;
  // "v" and "a" are never opened, since the script ignores every argument.
  const double piped = timed([&] { check(export_with(fake.string(), count, "v", "a", (dir / "o.mp4").string(), "mp4", "18", 20), "fake"); });
  // The bare cost of moving the same bytes: cat copying the file to /dev/null with nothing parsing
  // them.
  const double cat_only = measure([&] { run_direct("/bin/cat", {stream.string()}, true); }).wall;

  std::printf("| operation | wall, ours (s) | wall, direct (s) | wall ratio | CPU, ours (s) | CPU, direct (s) | CPU ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  // Ratios are ours divided by direct: above 1 means the engine's path took longer.
  for (const auto& r : rows)
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f |\n", r.name.c_str(), r.ours.wall, r.direct.wall,
                r.ours.wall / r.direct.wall, r.ours.cpu, r.direct.cpu, r.ours.cpu / r.direct.cpu);
  std::printf("\nmedians of %d runs, alternating which goes first; CPU = user + system time of ffmpeg and of this process\n\n", runs);
  std::printf("| progress handling | ns per line |\n|---|---|\n");
  // Nanoseconds per line; e.g. 0.24 s over 2.4 million lines prints 100.0.
  std::printf("| line test + parse (in memory, %.0f lines) | %.1f |\n", lines, handling / lines * 1e9);
  std::printf("| pipe + line splitter + parse + emit (%.0f lines, %ld events) | %.1f |\n", lines, events,
              piped / lines * 1e9);
  std::printf("| of which `cat` writing the same file to /dev/null | %.1f |\n", cat_only / lines * 1e9);
  std::fprintf(stderr, "(checksum %.1f)\n", sink);
  return 0;
}
