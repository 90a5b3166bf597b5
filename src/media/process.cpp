#include "media/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>

extern char** environ;

namespace vorlint::media {
namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Close-on-exec from the start: a child spawned by another thread at the same
// moment must not inherit our ends, or our reader would wait for that child's
// exit before it saw the end of the stream.
std::expected<Pipe, int> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A spawned child that is reaped exactly once: by wait(), or by the destructor
// when an early return leaves it behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  std::expected<int, int> wait() {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    const int err = errno;
    pid_ = -1;
    if (r < 0) return std::unexpected(err);
    return status;
  }

 private:
  pid_t pid_;
};

class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttr {
 public:
  SpawnAttr() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
  ~SpawnAttr() {
    if (ok_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  posix_spawnattr_t* get() { return &attr_; }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  posix_spawnattr_t attr_{};
  bool ok_ = false;
};

struct Running {
  std::optional<Child> child;
  UniqueFd out;
  UniqueFd err;
};

std::expected<void, int> spawn(const std::string& program, const std::vector<std::string>& args, Running& running) {
  // A NUL would silently cut an argument short; such a path cannot exist anyway.
  if (program.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  for (const auto& a : args)
    if (a.find('\0') != std::string::npos) return std::unexpected(EINVAL);

  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  FileActions actions;
  SpawnAttr attr;
  if (!actions.ok() || !attr.ok()) return std::unexpected(ENOMEM);
  int rc = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
  // Descriptors that other parts of the process opened without close-on-exec
  // (sockets, event fds of the GUI toolkit) stay out of the tool.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (rc != 0) return std::unexpected(rc);

  // The child starts with default signal handling and nothing blocked, whatever
  // the host process (a GUI toolkit, a test runner) set for itself.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  rc = ::posix_spawnattr_setsigmask(attr.get(), &empty);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attr.get(), &defaults);
  if (rc == 0) rc = ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc != 0) return std::unexpected(rc);

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attr.get(), argv.data(), environ);
  if (rc != 0) return std::unexpected(rc);
  running.child.emplace(pid);
  running.out = std::move(out->read);
  running.err = std::move(err->read);
  return {};
}

// Delivers complete lines from `buffer` and keeps the unfinished tail.
bool deliver_lines(std::string& buffer, const LineHandler& on_line) {
  std::size_t start = 0;
  bool keep_going = true;
  while (keep_going) {
    const std::size_t lf = buffer.find('\n', start);
    if (lf == std::string::npos) break;
    std::size_t end = lf;
    if (end > start && buffer[end - 1] == '\r') --end;
    keep_going = on_line(std::string_view(buffer).substr(start, end - start));
    start = lf + 1;
  }
  buffer.erase(0, start);
  return keep_going;
}

// Drains both pipes until both are closed. In line mode standard output goes
// to `on_line` instead of `out`.
void drain(Running& running, std::string& out, std::string& err, const LineHandler* on_line) {
  std::array<char, 64 * 1024> chunk;
  while (running.out.valid() || running.err.valid()) {
    std::array<pollfd, 2> fds{};
    nfds_t n = 0;
    int out_slot = -1, err_slot = -1;
    if (running.out.valid()) {
      out_slot = static_cast<int>(n);
      fds[n++] = pollfd{running.out.get(), POLLIN, 0};
    }
    if (running.err.valid()) {
      err_slot = static_cast<int>(n);
      fds[n++] = pollfd{running.err.get(), POLLIN, 0};
    }
    if (::poll(fds.data(), n, -1) < 0) {
      if (errno == EINTR) continue;
      // poll itself failing leaves nothing to wait on; stop reading so that the
      // caller can still reap the child.
      running.out.reset();
      running.err.reset();
      break;
    }
    if (out_slot >= 0 && fds[out_slot].revents) {
      const ssize_t got = ::read(running.out.get(), chunk.data(), chunk.size());
      if (got > 0) {
        out.append(chunk.data(), static_cast<std::size_t>(got));
        if (on_line && !deliver_lines(out, *on_line)) running.out.reset();
      } else if (got == 0 || errno != EINTR) {
        if (on_line && got == 0 && !out.empty()) (*on_line)(out);
        running.out.reset();
      }
    }
    if (err_slot >= 0 && fds[err_slot].revents) {
      const ssize_t got = ::read(running.err.get(), chunk.data(), chunk.size());
      if (got > 0) {
        err.append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        running.err.reset();
      }
    }
  }
  if (on_line) out.clear();
}

std::expected<Completed, ProcessError> run(const std::string& program, const std::vector<std::string>& args, const LineHandler* on_line) {
  Running running;
  if (auto started = spawn(program, args, running); !started)
    return std::unexpected(ProcessError{ProcessError::Stage::Start, started.error()});
  Completed done;
  drain(running, done.out, done.err, on_line);
  auto status = running.child->wait();
  if (!status) return std::unexpected(ProcessError{ProcessError::Stage::Wait, status.error()});
  done.wait_status = *status;
  return done;
}

}  // namespace

std::string as_file_argument(const std::string& path) {
  return path.starts_with('/') ? path : "./" + path;
}

bool Completed::succeeded() const { return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0; }

std::expected<Completed, ProcessError> run_captured(const std::string& program,
                                                    const std::vector<std::string>& args) {
  return run(program, args, nullptr);
}

std::expected<Completed, ProcessError> run_line_by_line(const std::string& program,
                                                        const std::vector<std::string>& args, const LineHandler& on_line) {
  return run(program, args, &on_line);
}

}  // namespace vorlint::media
