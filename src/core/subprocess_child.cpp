// Starting a child that must do work of its own before exec (a Command's child_setup): what
// posix_spawn does, done by hand around the setup.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/subprocess_internal.h"

namespace tavelund::core::internal {

namespace {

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

}  // namespace

Result<Spawned> SpawnWithSetup(const Command& command, const std::string& path) {
  Spawned child;
  if (Error failed = OpenOutputPipes(command.output, child)) return failed;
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

}  // namespace tavelund::core::internal
