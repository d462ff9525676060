#include "core/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "core/strings.h"

extern char** environ;

namespace tavelund::core {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting run looks at its context; cancellation has no file descriptor to poll.
constexpr auto kContextPollInterval = 20ms;

std::string ErrnoText(int err) { return ToLowerAscii(std::strerror(err)); }

// Keeps the beginning and the end of a stream that may grow without bound.
class CappedText {
 public:
  CappedText(std::size_t limit, std::string notice) : limit_(limit), notice_(std::move(notice)) {}

  void Append(std::string_view data) {
    if (limit_ == 0) {
      head_.append(data);
      return;
    }
    const std::size_t head_room = limit_ / 2;
    if (head_.size() < head_room) {
      const std::size_t take = std::min(head_room - head_.size(), data.size());
      head_.append(data.substr(0, take));
      data.remove_prefix(take);
    }
    if (data.empty()) return;
    truncated_ = true;
    tail_.append(data);
    const std::size_t tail_room = limit_ - head_room;
    if (tail_.size() > 2 * tail_room) tail_.erase(0, tail_.size() - tail_room);
  }

  std::string Take() {
    const std::size_t tail_room = limit_ - limit_ / 2;
    if (tail_.size() > tail_room) tail_.erase(0, tail_.size() - tail_room);
    if (!truncated_) return std::move(head_);
    // Cut on character boundaries so that Korean output does not end in broken bytes.
    const auto is_continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::size_t head_end = head_.size();
    while (head_end > 0 && is_continuation(head_[head_end - 1])) --head_end;
    if (head_end > 0 && static_cast<unsigned char>(head_[head_end - 1]) >= 0xC0) --head_end;
    std::size_t tail_begin = 0;
    while (tail_begin < tail_.size() && is_continuation(tail_[tail_begin])) ++tail_begin;
    return head_.substr(0, head_end) + notice_ + tail_.substr(tail_begin);
  }

 private:
  std::size_t limit_;
  std::string notice_;
  std::string head_;
  std::string tail_;
  bool truncated_ = false;
};

struct Pipe {
  int read = -1;
  int write = -1;
};

Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::New("pipe: " + ErrnoText(errno));
  return Pipe{fds[0], fds[1]};
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> BuildEnvironment(const std::vector<std::string>& extra,
                                          const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view current(*entry);
    bool replaced = false;
    for (const std::string& item : extra) replaced = replaced || name_of(item) == name_of(current);
    for (const std::string& name : unset) replaced = replaced || name == name_of(current);
    if (!replaced) env.emplace_back(current);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

struct Spawned {
  pid_t pid = -1;
  Pipe out;
  Pipe err;
};

// Where a forked child stopped before exec, sent to the parent over a close-on-exec pipe: the
// parent reads end-of-file once exec succeeded.
enum class ChildStage : int { kSetup = 1, kChdir, kSetupHook, kExec };
struct ChildFailure {
  ChildStage stage;
  int err;
};

// Makes `from` the descriptor `to` in the child; a pipe end that already is `to` loses its
// close-on-exec flag instead.
int MoveFd(int from, int to) {
  if (from == to) return ::fcntl(from, F_SETFD, 0);
  return ::dup2(from, to) < 0 ? -1 : 0;
}

[[noreturn]] void FailInChild(int report_fd, ChildStage stage, int err) {
  const ChildFailure failure{stage, err};
  (void)!::write(report_fd, &failure, sizeof failure);
  ::_exit(127);
}

// The child side of a run with a ChildSetup: what posix_spawn's file actions and attributes do,
// then the setup, then exec. Only async-signal-safe calls.
// The child shares the parent's memory until exec (see ForkChild), so a handler of the parent's
// must never run in it: every caught signal goes back to its default while all are blocked.
void ResetSignalsInChild() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction current {};
    if (sig == SIGKILL || sig == SIGSTOP || ::sigaction(sig, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_IGN) ::sigaction(sig, &default_action, nullptr);
  }
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGXFSZ}) ::sigaction(sig, &default_action, nullptr);
}

[[noreturn]] void RunChild(const Command& command, const char* path, int out_fd, int err_fd,
                           char* const* argv, char* const* envp, int report_fd) {
  ResetSignalsInChild();
  if (::setsid() < 0) FailInChild(report_fd, ChildStage::kSetup, errno);
  const int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in < 0 || MoveFd(null_in, STDIN_FILENO) != 0) {
    FailInChild(report_fd, ChildStage::kSetup, errno);
  }
  if (out_fd < 0) {
    const int null_out = ::open("/dev/null", O_WRONLY);
    if (null_out < 0) FailInChild(report_fd, ChildStage::kSetup, errno);
    out_fd = err_fd = null_out;
  }
  if (MoveFd(out_fd, STDOUT_FILENO) != 0 || MoveFd(err_fd, STDERR_FILENO) != 0) {
    FailInChild(report_fd, ChildStage::kSetup, errno);
  }
  if (!command.working_dir.empty() && ::chdir(command.working_dir.c_str()) != 0) {
    FailInChild(report_fd, ChildStage::kChdir, errno);
  }
  if (const int err = command.child_setup->InChild(); err != 0) {
    FailInChild(report_fd, ChildStage::kSetupHook, err);
  }
  sigset_t no_signals;
  sigemptyset(&no_signals);
  ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  ::execve(path, argv, envp);
  FailInChild(report_fd, ChildStage::kExec, errno);
}

struct ChildStart {
  const Command* command;
  const char* path;
  int out_fd;
  int err_fd;
  char* const* argv;
  char* const* envp;
  int report_fd;
};

int ChildMain(void* raw) {
  const ChildStart& start = *static_cast<const ChildStart*>(raw);
  RunChild(*start.command, start.path, start.out_fd, start.err_fd, start.argv, start.envp, start.report_fd);
}

// Starts RunChild in a new process the way posix_spawn does: sharing this process's memory and
// suspending the caller until the child has exec'd or exited, instead of copying a large,
// multi-threaded process's page tables for a child that execs at once. All signals stay blocked
// until the child has put its handlers back to their defaults.
pid_t StartChild(ChildStart& start) {
#if defined(__linux__)
  constexpr std::size_t kStackBytes = 256 * 1024;
  void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return -1;
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  const pid_t pid = ::clone(ChildMain, static_cast<char*>(stack) + kStackBytes,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int err = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::munmap(stack, kStackBytes);
  errno = err;
  return pid;
#else
  const pid_t pid = ::fork();
  if (pid == 0) ChildMain(&start);
  return pid;
#endif
}

// Starts the child and waits until it has exec'd or said why it could not.
Error ForkChild(const Command& command, const std::string& path, Spawned& child,
                char* const* argv, char* const* envp) {
  Result<Pipe> report = MakePipe();
  if (!report) return report.error();
  // The child writes to the pipes whose read ends the parent keeps; with kSeparate errors go to
  // the second pipe, with kCombined both streams share the first.
  const int out_fd = child.out.write;
  const int err_fd = child.err.write >= 0 ? child.err.write : child.out.write;
  ChildStart start{&command, path.c_str(), out_fd, err_fd, argv, envp, report->write};
  const pid_t pid = StartChild(start);
  if (pid < 0) {
    const int err = errno;
    CloseFd(report->read), CloseFd(report->write);
    return Error::New("fork/exec " + path + ": " + ErrnoText(err));
  }
  CloseFd(report->write);
  ChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(report->read, &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  CloseFd(report->read);
  if (n != static_cast<ssize_t>(sizeof failure)) {
    child.pid = pid;
    return {};
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  switch (failure.stage) {
    case ChildStage::kChdir:
      return Error::New("chdir " + command.working_dir.string() + ": " + ErrnoText(failure.err));
    case ChildStage::kSetupHook:
      return Error::New(command.child_setup->FailureText() + ": " + ErrnoText(failure.err));
    case ChildStage::kSetup:
    case ChildStage::kExec:
      break;
  }
  return Error::New("fork/exec " + path + ": " + ErrnoText(failure.err));
}

Result<Spawned> SpawnWithSetup(const Command& command, const std::string& path) {
  Spawned child;
  if (command.output != OutputMode::kDiscard) {
    Result<Pipe> out = MakePipe();
    if (!out) return out.error();
    child.out = *out;
    if (command.output == OutputMode::kSeparate) {
      Result<Pipe> err = MakePipe();
      if (!err) {
        CloseFd(child.out.read), CloseFd(child.out.write);
        return err.error();
      }
      child.err = *err;
    }
  }
  // Everything the child needs is prepared here: it shares this memory and must not allocate.
  std::vector<std::string> argv_strings;
  argv_strings.push_back(command.program);
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_strings = BuildEnvironment(command.extra_env, command.unset_env);
  std::vector<char*> argv = PointerArray(argv_strings);
  std::vector<char*> envp = PointerArray(env_strings);
  const Error failed = ForkChild(command, path, child, argv.data(), envp.data());
  CloseFd(child.out.write);
  CloseFd(child.err.write);
  if (failed) {
    CloseFd(child.out.read);
    CloseFd(child.err.read);
    return failed;
  }
  return child;
}

// Starts the child in a process group of its own with standard input on /dev/null.
Result<Spawned> SpawnChild(const Command& command) {
  Result<std::string> path = LookPath(command.program);
  if (!path) return path.error();
  if (!command.working_dir.empty()) {
    struct stat info {};
    if (::stat(command.working_dir.c_str(), &info) != 0) {
      return Error::New("chdir " + command.working_dir.string() + ": " + ErrnoText(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
      return Error::New("chdir " + command.working_dir.string() + ": not a directory");
    }
  }

  if (command.child_setup) return SpawnWithSetup(command, *path);
  Spawned child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (command.output == OutputMode::kDiscard) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    Result<Pipe> out = MakePipe();
    if (!out) return out.error();
    child.out = *out;
    posix_spawn_file_actions_adddup2(&actions, child.out.write, STDOUT_FILENO);
    if (command.output == OutputMode::kSeparate) {
      Result<Pipe> err = MakePipe();
      if (!err) {
        CloseFd(child.out.read), CloseFd(child.out.write);
        return err.error();
      }
      child.err = *err;
      posix_spawn_file_actions_adddup2(&actions, child.err.write, STDERR_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions, child.out.write, STDERR_FILENO);
    }
  }
  if (!command.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, command.working_dir.c_str());
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGTERM);
  sigaddset(&default_signals, SIGINT);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(command.program);
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<std::string> env_strings = BuildEnvironment(command.extra_env, command.unset_env);
  std::vector<char*> argv = PointerArray(argv_strings);
  std::vector<char*> envp = PointerArray(env_strings);

  const int rc = ::posix_spawn(&child.pid, path->c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  CloseFd(child.out.write);
  CloseFd(child.err.write);
  if (rc != 0) {
    CloseFd(child.out.read);
    CloseFd(child.err.read);
    return Error::New("fork/exec " + *path + ": " + ErrnoText(rc));
  }
  return child;
}

Error ExitError(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    return Error::WithDetail("exit status " + std::to_string(code), ExitDetail{.exit_code = code});
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return Error::WithDetail("signal: " + ToLowerAscii(::strsignal(sig)),
                             ExitDetail{.exit_code = -1, .signal = sig});
  }
  return Error::New("wait: unexpected status " + std::to_string(status));
}

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  const auto executable = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  const std::string program(name);
  if (Contains(program, "/")) {
    if (executable(program)) return program;
    return Error::New("fork/exec " + program + ": " + ErrnoText(ENOENT));
  }
  if (!program.empty()) {
    const char* path_env = std::getenv("PATH");
    std::string_view dirs = path_env ? path_env : "";
    while (true) {
      const std::size_t colon = dirs.find(':');
      std::string dir(dirs.substr(0, colon));
      if (dir.empty()) dir = ".";
      const std::string candidate = dir + "/" + program;
      if (executable(candidate)) return candidate;
      if (colon == std::string_view::npos) break;
      dirs.remove_prefix(colon + 1);
    }
  }
  return Error::New("exec: " + Quote(program) + ": executable file not found in $PATH");
}

Partial<ProcessOutput> RunProcess(const Context& ctx, const Command& command) {
  Partial<ProcessOutput> result;
  if (Error done = ctx.Err()) {
    result.error = done;
    return result;
  }
  Result<Spawned> spawned = SpawnChild(command);
  if (!spawned) {
    result.error = spawned.error();
    return result;
  }
  Spawned& child = *spawned;
  CappedText out_text(command.output_limit, command.truncation_notice);
  CappedText err_text(command.output_limit, command.truncation_notice);

  bool exited = false;
  int status = 0;
  std::optional<Clock::time_point> terminated_at, exited_at;
  // The child's exit wakes the poll through a pidfd, so a short command costs no polling delay.
  int pid_fd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
  char buffer[64 * 1024];
  while (true) {
    if (!exited && ::waitpid(child.pid, &status, WNOHANG) == child.pid) {
      exited = true;
      exited_at = Clock::now();
      CloseFd(pid_fd);
    }
    const bool pipes_open = child.out.read >= 0 || child.err.read >= 0;
    if (exited && !pipes_open) break;
    if (exited && Clock::now() - *exited_at > command.wait_delay) break;

    if (!terminated_at && ctx.Done()) {
      ::kill(-child.pid, SIGTERM);
      terminated_at = Clock::now();
    }
    if (terminated_at && Clock::now() - *terminated_at >= command.terminate_grace) {
      ::kill(-child.pid, SIGKILL);
    }

    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {child.out.read, child.err.read, pid_fd}) {
      if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    if (count == 0) {
      // No pidfd on this kernel and nothing left to read: look again shortly.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (::poll(fds, count, static_cast<int>(kContextPollInterval.count())) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd == pid_fd || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      const bool is_err = fds[i].fd == child.err.read;
      if (n > 0) {
        (is_err ? err_text : out_text).Append(std::string_view(buffer, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        CloseFd(is_err ? child.err.read : child.out.read);
      }
    }
  }
  CloseFd(pid_fd);
  CloseFd(child.out.read);
  CloseFd(child.err.read);
  if (!exited) {
    ::waitpid(child.pid, &status, 0);
  }
  if (terminated_at) ::kill(-child.pid, SIGKILL);  // whatever the child left behind goes too

  if (command.output == OutputMode::kCombined) {
    result.value.combined = out_text.Take();
  } else if (command.output == OutputMode::kSeparate) {
    result.value.out = out_text.Take();
    result.value.err = err_text.Take();
  }
  result.value.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.error = ExitError(status);
  return result;
}

Result<pid_t> StartProcess(const Command& command) {
  Command detached = command;
  detached.output = OutputMode::kDiscard;
  Result<Spawned> spawned = SpawnChild(detached);
  if (!spawned) return spawned.error();
  const pid_t pid = spawned->pid;
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return pid;
}

}  // namespace tavelund::core
