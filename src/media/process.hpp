#pragma once
// The one way the core runs an external program: posix_spawn with an argument
// vector (never a shell), standard output and error through pipes that are
// drained together so a chatty child never stalls, and the child reaped with
// waitpid. Every descriptor and child is owned by an RAII holder.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlint::media {

// A path in a form that no tool takes for an option or a protocol: a relative
// one ("-report", "pipe:0") gets "./" in front; absolute paths stay as they are.
std::string as_file_argument(const std::string& path);

// Which step failed, with the errno behind it.
struct ProcessError {
  enum class Stage { Start, Wait } stage;
  int err;
};

struct Completed {
  int wait_status = 0;  // as returned by waitpid
  std::string out;      // empty in line mode: the lines went to the callback
  std::string err;
  [[nodiscard]] bool succeeded() const;  // exited normally with status 0
};

// Runs `program` (searched in PATH when it holds no slash) with `args` and
// returns everything it wrote once it has ended. Standard input of every tool
// is the null device: nothing typed or piped into the app reaches a tool (a
// "q" there stops ffmpeg early, with status 0).
std::expected<Completed, ProcessError> run_captured(const std::string& program,
                                                    const std::vector<std::string>& args);

// Called with each line of standard output as soon as it is complete, the line
// feed (and one carriage return before it) removed; a last line without a line
// feed is delivered at the end. Returning false stops reading standard output
// (its pipe is closed) while standard error is still drained to the end.
using LineHandler = std::function<bool(std::string_view line)>;

std::expected<Completed, ProcessError> run_line_by_line(const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const LineHandler& on_line);

}  // namespace vorlint::media
