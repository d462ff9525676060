// What confinement adds to starting a command: `sh -c 'echo hi'` run as the terminal runs it
// (core::RunProcess, captured output) unconfined, and confined by Landlock and by bubblewrap (the
// per-run temporary folder, the ruleset or the bwrap view, the file-size limit). And a small build
// (the static-copy build of a 40-file project) unconfined and under Landlock.
//
//   build/bench/sandbox/sandbox_bench
// Ratio to report: BM_Confined/landlock (or /bubblewrap) over BM_Unconfined.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "builder/build_runner.h"
#include "core/subprocess.h"
#include "platform/sandbox.h"

namespace {

namespace fs = std::filesystem;
using tavelund::core::Command;
using tavelund::core::Context;
namespace sandbox = tavelund::platform::sandbox;

// A home and a project of the benchmark's own: planning a run may create package caches in home.
const fs::path& Workspace() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "tavelund-bench-XXXXXX").string();
    fs::path made = ::mkdtemp(pattern.data());
    ::setenv("HOME", made.c_str(), 1);
    ::setenv("LOCALAPPDATA", made.c_str(), 1);
    ::setenv("USERPROFILE", made.c_str(), 1);
    fs::create_directories(made / "project" / "assets");
    for (int i = 0; i < 40; ++i) {
      std::ofstream(made / "project" / "assets" / ("file" + std::to_string(i) + ".css")) << "body{}\n";
    }
    std::ofstream(made / "project" / "index.html") << "<h1>hi</h1>\n";
    return made;
  }();
  return root;
}

Command EchoHi() {
  return Command{.program = "/bin/sh", .args = {"-c", "echo hi"}, .working_dir = Workspace() / "project"};
}

void BM_Unconfined(benchmark::State& state) {
  const Command command = EchoHi();
  for (auto _ : state) {
    auto run = tavelund::core::RunProcess(Context::Background(), command);
    if (run.value.combined != "hi\n") state.SkipWithError("unexpected output");
  }
}
BENCHMARK(BM_Unconfined)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Confined(benchmark::State& state, sandbox::Mode mode) {
  const Command command = EchoHi();
  const sandbox::Scope scope{.project_root = Workspace() / "project"};
  for (auto _ : state) {
    auto confined = sandbox::Confine(command, scope, mode);
    if (!confined) {
      state.SkipWithError(confined.error().message().c_str());
      break;
    }
    auto run = tavelund::core::RunProcess(Context::Background(), confined->command());
    if (run.value.combined != "hi\n") state.SkipWithError("unexpected output");
  }
}
BENCHMARK_CAPTURE(BM_Confined, landlock, sandbox::Mode::kLandlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Confined, bubblewrap, sandbox::Mode::kBubblewrap)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Confined, none, sandbox::Mode::kNone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Preparing a confined run alone (the plan, the rules, the temporary folder), without starting it.
void BM_ConfineOnly(benchmark::State& state, sandbox::Mode mode) {
  const Command command = EchoHi();
  const sandbox::Scope scope{.project_root = Workspace() / "project"};
  for (auto _ : state) {
    auto confined = sandbox::Confine(command, scope, mode);
    if (!confined) state.SkipWithError(confined.error().message().c_str());
  }
}
BENCHMARK_CAPTURE(BM_ConfineOnly, landlock, sandbox::Mode::kLandlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ConfineOnly, none, sandbox::Mode::kNone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StaticBuild(benchmark::State& state, const char* mode) {
  ::setenv(sandbox::kModeVariable, mode, 1);
  const std::string root = (Workspace() / "project").string();
  for (auto _ : state) {
    auto build = tavelund::builder::ExecuteBuild(Context::Background(), root, "");
    if (!build.value || !build.value->Success) state.SkipWithError("build failed");
  }
  ::unsetenv(sandbox::kModeVariable);
}
BENCHMARK_CAPTURE(BM_StaticBuild, landlock, "landlock")->Unit(benchmark::kMillisecond)->UseRealTime();
// The unconfined baseline: "none" only adds the file-size limit and the temporary folder.
BENCHMARK_CAPTURE(BM_StaticBuild, none, "none")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
