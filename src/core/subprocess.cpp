/*
 * Starts child processes and, for RunProcess, collects their output and exit status. Both entry
 * points go through SpawnChild, which finds the program, checks the working folder and launches
 * the child. RunProcess then loops over three things: reaping the child, passing on cancellation,
 * and reading the pipes into CappedText. Its signals go to the process group -pid rather than to
 * the child alone, so descendants in that group get them too. StartProcess returns the pid at once
 * and leaves the reaping to a detached thread.
 */
#include "core/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "core/strings.h"
#include "core/subprocess_internal.h"

extern char** environ;

namespace tavelund::core {

namespace internal {

std::string ErrnoText(int err) { return ToLowerAscii(std::strerror(err)); }

// Close-on-exec keeps these descriptors out of children started meanwhile by other threads; such a
// child holding the write end would keep the reader from seeing the end of the output.
Result<Pipe> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::New("pipe: " + ErrnoText(errno));
  return Pipe{fds[0], fds[1]};
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Copies the inherited entries whose names are in neither list, then adds extra at the end. A name
// in both lists therefore ends up set: extra "A=1" with unset "A" drops an inherited "A=0" and
// still adds "A=1".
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

// kCombined opens the first pipe alone. If the second pipe fails, both ends of the first are
// closed here, since the caller just returns the error.
Error OpenOutputPipes(OutputMode output, Spawned& child) {
  if (output == OutputMode::kDiscard) return {};
  Result<Pipe> out = MakePipe();
  if (!out) return out.error();
  child.out = *out;
  if (output == OutputMode::kSeparate) {
    Result<Pipe> err = MakePipe();
    if (!err) {
      CloseFd(child.out.read), CloseFd(child.out.write);
      return err.error();
    }
    child.err = *err;
  }
  return {};
}

// The pointers refer into strings, which must outlive the result and stay unchanged. exec takes
// the null at the end as the end of the list.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace internal

namespace {

using namespace internal;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting run looks at its context; cancellation has no file descriptor to poll.
constexpr auto kContextPollInterval = 20ms;


// Keeps the beginning and the end of a stream that may grow without bound.
class CappedText {
 public:
  CappedText(std::size_t limit, std::string notice) : limit_(limit), notice_(std::move(notice)) {}

  // A limit of 0 keeps everything. Otherwise half the limit goes to the head and the rest to the
  // tail: with a limit of 10 the first 5 bytes stay in head_, and tail_ may hold up to 10 before a
  // further append cuts it back to its last 5, which spares small appends from shifting the tail
  // each time.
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
    // Drops the continuation bytes at the end and then their lead byte, so no part of a split
    // character stays before the notice; a final ASCII byte is kept.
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
  if (Error failed = OpenOutputPipes(command.output, child)) return failed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (command.output == OutputMode::kDiscard) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    // With kCombined both streams share the first pipe.
    posix_spawn_file_actions_adddup2(&actions, child.out.write, STDOUT_FILENO);
    // The copies dup2 makes do not carry close-on-exec, so they survive into the program while the
    // originals close.
    posix_spawn_file_actions_adddup2(&actions, child.err.write >= 0 ? child.err.write : child.out.write,
                                     STDERR_FILENO);
  }
  if (!command.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, command.working_dir.c_str());
  }

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // exec keeps ignored signals ignored and the mask as it was, so without this a child of a
  // process that ignores SIGPIPE or blocks SIGTERM would do the same.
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
  // While the parent holds a write end, read never reports the end of the stream, and RunProcess
  // would wait out wait_delay after the exit.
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

// A name with a slash is taken as a path and not searched for. An empty PATH entry means the
// current folder, so ":/bin" tries "./name" and then "/bin/name"; an unset PATH tries "./name"
// alone.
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

// A failed exit still brings the output and exit code beside the error; if the context is already
// done or the start fails, the value stays at its defaults.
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
      // A pidfd stays readable after the exit; left open, it would end each poll at once while a
      // descendant still holds a pipe.
      CloseFd(pid_fd);
    }
    const bool pipes_open = child.out.read >= 0 || child.err.read >= 0;
    if (exited && !pipes_open) break;
    // A descendant may have inherited the pipes and keep them open long after the child is gone;
    // wait_delay bounds the wait for it.
    if (exited && Clock::now() - *exited_at > command.wait_delay) break;

    if (!terminated_at && ctx.Done()) {
      ::kill(-child.pid, SIGTERM);
      terminated_at = Clock::now();
    }
    // Stays true once the grace has passed, so SIGKILL is sent again on each pass until the loop
    // ends.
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
    // The timeout brings the loop back to the cancellation check even when nothing happens;
    // timeouts and interrupted calls both start a new pass.
    if (::poll(fds, count, static_cast<int>(kContextPollInterval.count())) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      // The pidfd only wakes the poll, and waitpid above does the reaping. POLLHUP counts because
      // a closed pipe may report nothing else; read then returns 0 and the descriptor is closed.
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
  // Nobody would read the pipes, and a child blocks once a pipe is full.
  detached.output = OutputMode::kDiscard;
  Result<Spawned> spawned = SpawnChild(detached);
  if (!spawned) return spawned.error();
  const pid_t pid = spawned->pid;
  // Waiting for the child keeps it from staying a zombie. After that the system may reuse the pid,
  // so the number identifies this child only until it has been reaped.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return pid;
}

}  // namespace tavelund::core
