/*
 * Hands over from the running editor to its new version. RestartArguments decides whether and with
 * which arguments to restart, StartAfterExit forks a child that waits for this process to vanish
 * before it execs the program, and ExitSoon ends this process and so releases that child.
 * StartAfterExit therefore has to be called before the process ends.
 */
#include "update/handoff.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace tavelund::update {

using namespace std::chrono_literals;

std::optional<std::vector<std::string>> RestartArguments(const std::string& own_program,
                                                         const std::vector<std::string>& args) {
  const std::string name = std::filesystem::path(own_program).filename().string();
  if (name.starts_with("tavelund-editor-window")) return std::vector<std::string>{};
  if (name != "tavelund-editor" && name != "tavelund-editor-dev") return std::nullopt;
  // Drops argv[0]; an empty args gives an empty range. From te --serve --port 0 the last three
  // remain, while te pack is turned away by the check below.
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  if (!rest.empty()) {
    const std::string& first = rest.front();
    if (first != "--serve" && first != "--port" && first != "--open") return std::nullopt;
  }
  return rest;
}

core::Error StartAfterExit(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in argv_text, which must not change any more. Both vectors
  // are built before the fork because the child may not allocate.
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Taken before the fork: a child asking for its parent later could already get the id of the
  // process that adopted it.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return core::Error::New(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const timespec step{0, 100'000'000};
    // 600 steps of 100 ms make the limit of one minute.
    for (int i = 0; i < 600 && ::getppid() == parent; ++i) ::nanosleep(&step, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

void ExitSoon() {
  std::thread([] {
    std::this_thread::sleep_for(1500ms);
    // _exit does not flush stdio buffers, so pending output would be lost without this.
    std::fflush(nullptr);
    ::_exit(0);
  }).detach();
}

}  // namespace tavelund::update
