/*
 * Tests of run_captured and run_line_by_line that start real programs, mostly /bin/sh with a small
 * script, and check the Completed each returns. They cover the two streams kept apart yet drained
 * together, the null standard input, the PATH search, start failures with their errno, deaths by
 * signal, line splitting with an early stop, and which descriptors a child inherits. The last two
 * tests read /proc/self/fd, so they rely on a Linux-style /proc.
 */
#include "media/process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "testing/media_support.hpp"

namespace vorlint::media {
namespace {

// Turns a script into the arguments of sh -c, so the whole script travels as one argument vector
// element with no quoting.
std::vector<std::string> sh(const std::string& script) { return {"-c", script}; }

TEST(Process, KeepsStandardOutputAndErrorApart) {
  // Exit 3 is a normal exit, so WEXITSTATUS reads 3, and succeeded() is false only because the
  // status is not 0.
  auto done = run_captured("/bin/sh", sh("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(done);
  EXPECT_EQ(done->out, "out");
  EXPECT_EQ(done->err, "err");
  EXPECT_FALSE(done->succeeded());
  EXPECT_EQ(WEXITSTATUS(done->wait_status), 3);
}

// A child that fills the pipe we are not reading from would block forever if
// the two streams were read one after the other.
TEST(Process, DrainsBothPipesTogether) {
  // 40 rounds of 65536 bytes to each stream gives 2621440 bytes apiece, far beyond what a pipe
  // usually buffers, so the child stalls unless both pipes are read while it runs.
  const std::string script =
      "i=0; while [ $i -lt 40 ]; do head -c 65536 /dev/zero >&2; head -c 65536 /dev/zero; i=$((i+1)); done";
  auto done = run_captured("/bin/sh", sh(script));
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->succeeded());
  EXPECT_EQ(done->out.size(), 40u * 65536);
  EXPECT_EQ(done->err.size(), 40u * 65536);
}

TEST(Process, NullStandardInputReadsAsEmpty) {
  // cat with no arguments copies standard input; on the null device it meets end of file at once,
  // exits 0 and prints nothing.
  auto done = run_captured("/bin/cat", {});
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->succeeded());
  EXPECT_EQ(done->out, "");
}

TEST(Process, ProgramWithoutSlashIsSearchedInPath) {
  // echo holds no slash and is found through PATH; the trailing line feed stays because
  // run_captured trims nothing.
  auto done = run_captured("echo", {"hej"});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->out, "hej\n");
}

TEST(Process, StartFailuresCarryTheirErrno) {
  testing::TempDir tmp;
  testing::write_file(tmp / "not-executable", "#!/bin/sh\n");
  // Each case fails before any child runs and reports Stage::Start: a missing path gives ENOENT, a
  // file without execute permission gives EACCES, and an argument with an embedded NUL gives
  // EINVAL.
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int err;
  } cases[] = {
      {"/no/such/tool", {}, ENOENT},
      {tmp / "not-executable", {}, EACCES},
      {"/bin/echo", {std::string("a\0b", 3)}, EINVAL},
  };
  for (const auto& c : cases) {
    auto done = run_captured(c.program, c.args);
    ASSERT_FALSE(done) << c.program;
    EXPECT_EQ(done.error().stage, ProcessError::Stage::Start);
    EXPECT_EQ(done.error().err, c.err) << c.program;
  }
}

TEST(Process, KilledChildIsNoSuccess) {
  // The shell sends SIGTERM to itself ($$ is its own pid), so waitpid reports a signal death,
  // which succeeded() counts as failure.
  auto done = run_captured("/bin/sh", sh("kill -TERM $$"));
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->succeeded());
  EXPECT_TRUE(WIFSIGNALED(done->wait_status));
}

TEST(Process, DeliversLinesAsTheyComeWithoutLineEnds) {
  std::vector<std::string> lines;
  // The output is a\r\n, b\n, an empty line, c\rd\n, then last with no line feed. Only the one CR
  // right before a LF is dropped, the inner CR stays, the empty line is delivered, and the
  // unterminated tail comes last.
  auto done = run_line_by_line("/bin/sh", sh("printf 'a\\r\\nb\\n\\nc\\rd\\nlast'"),
                               [&](std::string_view line) {
                                 lines.emplace_back(line);
                                 return true;
                               });
  ASSERT_TRUE(done);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c\rd", "last"}));
  // In line mode out stays empty, since every line went to the callback.
  EXPECT_EQ(done->out, "");
}

// Stopping early closes standard output, but standard error is still drained
// to its end: a child that goes on writing there must not hang.
TEST(Process, StoppingEarlyStillDrainsStandardError) {
  std::vector<std::string> lines;
  const std::string script = "printf 'one\\ntwo\\n'; head -c 1000000 /dev/zero >&2";
  // Returning false on the first line stops standard output, so two is never seen, yet all million
  // bytes on standard error are still collected.
  auto done = run_line_by_line("/bin/sh", sh(script), [&](std::string_view line) {
    lines.emplace_back(line);
    return false;
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(lines, (std::vector<std::string>{"one"}));
  EXPECT_EQ(done->err.size(), 1000000u);
}

// Our pipe ends are close-on-exec: a child started while another child's pipes
// are open (another thread's export, say) sees only its own three descriptors.
TEST(Process, DescriptorsWithoutCloseOnExecStayOut) {
  // open without O_CLOEXEC makes a descriptor that exec would normally pass on; the test expects
  // the child not to see it, so only its three standard descriptors cross over.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  auto done = run_captured("/bin/sh", sh("[ -e /proc/self/fd/" + std::to_string(leaky) + " ] && echo open || echo closed"));
  ::close(leaky);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->out, "closed\n");
}

TEST(Process, ChildrenInheritNoOtherChildsPipes) {
  // The lone child's listing is the baseline. The inner run happens inside the outer callback
  // while the outer child's pipes are open, and must list exactly the same descriptors.
  auto alone = run_captured("/bin/ls", {"/proc/self/fd"});
  ASSERT_TRUE(alone);
  std::string nested;
  auto outer = run_line_by_line("/bin/sh", sh("echo go; sleep 0.1"), [&](std::string_view) {
    auto inner = run_captured("/bin/ls", {"/proc/self/fd"});
    if (inner) nested = inner->out;
    return true;
  });
  ASSERT_TRUE(outer);
  EXPECT_EQ(nested, alone->out);
}

}  // namespace
}  // namespace vorlint::media
