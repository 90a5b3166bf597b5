// Writes the wall-clock time (nanoseconds since the epoch) to a file, then
// becomes the given program in the same process: the benchmark's "process
// start" for a program that WebKit's WebDriver launches.
//
//   bench_stamp_exec <stamp file> <program> [args...]
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_stamp_exec <stamp file> <program> [args...]\n");
    return 2;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (FILE* f = std::fopen(argv[1], "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(f);
  }
  execv(argv[2], argv + 2);
  std::perror("execv");
  return 127;
}
