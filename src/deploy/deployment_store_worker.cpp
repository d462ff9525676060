// Test helper: one editor process using the deployment store, so tests can run several at once or
// kill one mid-write. Usage:
//   deployment_store_worker ops FILE WORKER COUNT
//     waits until standard input closes (the start signal for all workers together), then for each
//     i below COUNT records "w<WORKER>-<i>" and registers account "acct-<WORKER>-<i>" on the record
//     (shared, 1, 1), which must exist.
//   deployment_store_worker write-loop FILE
//     records the next revision of project "loop" again and again, with a fixed clock, until killed.
//   deployment_store_worker hold FILE SECONDS
//     holds the store's lock for SECONDS (inside a registration update of (held, 1, 1), recorded
//     first), printing "locked" once it has it.
// Any failure is printed and ends it with status 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "deploy/deployment_store.h"

namespace {

using tavelund::deploy::DeployResult;
using tavelund::deploy::DeploymentStore;
using tavelund::deploy::MarketRegistration;

DeployResult Published(std::int64_t app_id, std::int64_t seq, std::string url = "https://apps.example/a") {
  return DeployResult{.Success = true,
                      .Published = true,
                      .URL = std::move(url),
                      .Target = "tavelund",
                      .Message = "ok",
                      .AppID = app_id,
                      .Seq = seq,
                      .Digest = fmt::format("sha256:{}", seq),
                      .ArtifactSha256 = std::string(64, 'a')};
}

int Fail(std::string_view what, const tavelund::core::Error& err) {
  fmt::print(stderr, "{}: {}\n", what, err.message());
  return 1;
}

int RunOps(const char* file, const std::string& worker, int count) {
  char ignored;
  while (::read(STDIN_FILENO, &ignored, 1) > 0) {
  }
  DeploymentStore store(file);
  for (int i = 0; i < count; ++i) {
    const std::string n = fmt::format("{}-{}", worker, i);
    const DeployResult result = Published(i + 1, 1);
    if (auto err = store.Record("w" + n, &result)) return Fail("record " + n, err);
    auto updated = store.UpdateRegistration(
        "shared", 1, 1, "acct-" + n,
        [&](std::optional<MarketRegistration>) -> tavelund::core::Result<std::optional<MarketRegistration>> {
          return MarketRegistration{.State = "submitted", .SubmissionID = "sub-" + n, .Receipt = {R"({"n":1})"}};
        });
    if (!updated) return Fail("register " + n, updated.error());
  }
  return 0;
}

int RunWriteLoop(const char* file) {
  // A fixed clock makes every state of the file predictable to the test.
  DeploymentStore store(file, [] { return tavelund::core::SystemTime(std::chrono::seconds(1'800'000'000)); });
  const std::string padding(2048, 'x');
  for (;;) {
    auto listed = store.List("loop");
    if (!listed) return Fail("list", listed.error());
    const std::int64_t next = listed->empty() ? 1 : listed->front().Seq + 1;
    const DeployResult result = Published(7, next, "https://apps.example/" + padding);
    if (auto err = store.Record("loop", &result)) return Fail("record", err);
  }
}

int RunHold(const char* file, int seconds) {
  DeploymentStore store(file);
  const DeployResult result = Published(1, 1);
  if (auto err = store.Record("held", &result)) return Fail("record", err);
  auto held = store.UpdateRegistration(
      "held", 1, 1, "acct",
      [&](std::optional<MarketRegistration>) -> tavelund::core::Result<std::optional<MarketRegistration>> {
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return std::optional<MarketRegistration>();
      });
  if (!held) return Fail("hold", held.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "ops" && argc == 5) return RunOps(argv[2], argv[3], std::stoi(argv[4]));
  if (mode == "write-loop" && argc == 3) return RunWriteLoop(argv[2]);
  if (mode == "hold" && argc == 4) return RunHold(argv[2], std::stoi(argv[3]));
  std::fputs("usage: deployment_store_worker ops FILE WORKER COUNT | write-loop FILE | hold FILE SECONDS\n", stderr);
  return 2;
}
