// What the terminal panel adds to a command: RunTerminal("echo hi") (policy check, process
// group, captured output) against starting `/bin/sh -c 'echo hi'` directly and waiting for it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "builder/terminal.h"
#include "core/files.h"

extern char** environ;

namespace {

void BM_ShellDirect(benchmark::State& state) {
  char sh[] = "/bin/sh", dash_c[] = "-c", script[] = "echo hi >/dev/null";
  char* argv[] = {sh, dash_c, script, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn");
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_ShellDirect)->Unit(benchmark::kMicrosecond);

void BM_RunTerminal(benchmark::State& state) {
  const std::string cwd = "/tmp";
  for (auto _ : state) {
    auto run = tavelund::builder::RunTerminal(tavelund::core::Context::Background(), "echo hi", cwd);
    if (run.value.Output != "hi") state.SkipWithError("unexpected output");
  }
}
BENCHMARK(BM_RunTerminal)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
