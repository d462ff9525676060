// The store between processes, the slow way: a writer killed at random points never leaves a
// damaged or half-written file, and a lock held by another process too long makes an operation
// give up after the lock wait.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "core/files.h"
#include "deploy/deployment_file.h"
#include "deploy/deployment_store.h"
#include "deploy/testing/store_worker.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The file after the write-loop worker recorded revisions 1..`seq` (deployment_store_worker.cpp).
std::string StateAfter(std::int64_t seq) {
  const std::string at = core::FormatRFC3339(core::SystemTime(std::chrono::seconds(1'800'000'000)));
  std::vector<DeploymentRecord> records;
  for (std::int64_t s = seq; s >= 1 && records.size() < kMaxDeploymentsPerProject; --s) {
    records.push_back({.Slug = "loop",
                       .AppID = 7,
                       .Seq = s,
                       .Digest = fmt::format("sha256:{}", s),
                       .ArtifactSha256 = std::string(64, 'a'),
                       .URL = "https://apps.example/" + std::string(2048, 'x'),
                       .DeployedAt = at,
                       .Market = {}});
  }
  return deployment_file::Encode({{"loop", records}});
}

// The revision at the front of the file's text, or 0 when there is none.
std::int64_t FrontSeq(const std::string& text) {
  const auto at = text.find("\"seq\": ");
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + 7));
}

TEST(DeploymentStoreSlowTest, WriterKilledAtRandomPointsLeavesTheOldOrTheNewFile) {
  constexpr int kKills = 1000;
  const fs::path folder = test_support::TestHome() / "TavelundEditor";
  const fs::path file = folder / "deployments.json";
  // A kill may land before the first worker made the folder; the checks below read it every time.
  fs::create_directories(folder);
  std::mt19937 random(std::random_device{}());
  // Long enough for the worker to start and get through a few writes, short enough that most
  // kills land inside one.
  std::uniform_int_distribution<int> lifetime_us(0, 50'000);

  const auto started = Clock::now();
  std::int64_t last_seq = 0;
  int interrupted_writes = 0;  // kills that left a temporary: the worker died between write and rename
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = testing::StartStoreWorker({"write-loop", file.string()});
    ASSERT_GT(pid, 0);
    // The random point of death; not waiting for anything.
    std::this_thread::sleep_for(std::chrono::microseconds(lifetime_us(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the worker ended by itself: status " << status;

    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      ASSERT_EQ(name.find("corrupt"), std::string::npos) << "a damaged file was set aside after kill " << kill;
      if (name.ends_with(".tmp")) ++interrupted_writes;
    }
    if (!fs::exists(file)) {
      ASSERT_EQ(last_seq, 0) << "the file vanished after kill " << kill;
      continue;
    }
    const std::string text = core::ReadWholeFile(file).value();
    const std::int64_t seq = FrontSeq(text);
    ASSERT_GE(seq, last_seq) << "the file went back in time after kill " << kill;
    ASSERT_EQ(text, StateAfter(seq)) << "kill " << kill << " left a file that is no state the writer wrote";
    last_seq = seq;
  }
  const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
  RecordProperty("kills", kKills);
  RecordProperty("revisions_written", static_cast<int>(last_seq));
  RecordProperty("interrupted_writes", interrupted_writes);
  std::printf("%d kills in %.1f s; %lld revisions written; %d kills interrupted a write before its rename\n",
              kKills, seconds, static_cast<long long>(last_seq), interrupted_writes);
  // The kills must have met the writer at work, and the writer must have finished writes between
  // them, or the test proved nothing. (How far it gets depends on how fast the disk flushes.)
  EXPECT_GE(last_seq, 10);
  EXPECT_GE(interrupted_writes, 10);
}

TEST(DeploymentStoreSlowTest, LockHeldElevenSecondsByAnotherProcessGivesBusyAfterTen) {
  const fs::path file = test_support::TestHome() / "TavelundEditor" / "deployments.json";
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t holder = testing::StartStoreWorker({"hold", file.string(), "11"}, -1, out[1]);
  ::close(out[1]);
  ASSERT_GT(holder, 0);
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) said += c;
  ::close(out[0]);
  ASSERT_EQ(said, "locked\n");

  DeploymentStore store(file);  // the default wait
  const auto started = Clock::now();
  auto listed = store.List("held");
  const double waited = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_THAT(listed.err(), test_support::IsError(ErrDeploymentStoreBusy));
  EXPECT_GE(waited, 9.5);
  EXPECT_LT(waited, 11.0);

  ::kill(holder, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  // The lock dies with its holder.
  EXPECT_TRUE(store.List("held"));
}

}  // namespace
}  // namespace tavelund::deploy
