// Several editor processes recording deployments and changing registrations at the same time must
// lose nothing: every record and every registration is there afterwards.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "deploy/deployment_store.h"
#include "deploy/testing/store_worker.h"
#include "support/temp_home.h"

namespace tavelund::deploy {
namespace {

TEST(DeploymentStoreProcessesTest, ManyProcessesAtOnceLoseNothing) {
  constexpr int kWorkers = 8;
  constexpr int kRounds = 25;  // a record and a registration each: 50 operations per worker
  const std::filesystem::path file = test_support::TestHome() / "TavelundEditor" / "deployments.json";
  DeploymentStore store(file);
  const DeployResult shared{.Success = true, .Published = true, .URL = "https://apps.example/1",
                            .Target = "tavelund", .AppID = 1, .Seq = 1, .Digest = "d",
                            .ArtifactSha256 = std::string(64, 'a')};
  ASSERT_FALSE(store.Record("shared", &shared));

  // Every worker blocks reading this pipe until it is closed, so all start together.
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) {
    const pid_t pid =
        testing::StartStoreWorker({"ops", file.string(), std::to_string(w), std::to_string(kRounds)}, gate[0]);
    ASSERT_GT(pid, 0);
    workers.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker failed, status " << status;
  }

  std::vector<std::string> missing;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kRounds; ++i) {
      auto found = store.Find(fmt::format("w{}-{}", w, i), i + 1, 1);
      ASSERT_TRUE(found) << found.error().message();
      if (!*found) missing.push_back(fmt::format("record w{}-{}", w, i));
    }
  }
  auto shared_record = store.Find("shared", 1, 1);
  ASSERT_TRUE(shared_record && *shared_record);
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string account = fmt::format("acct-{}-{}", w, i);
      auto it = (*shared_record)->Market.find(account);
      if (it == (*shared_record)->Market.end() || it->second.SubmissionID != fmt::format("sub-{}-{}", w, i)) {
        missing.push_back("registration " + account);
      }
    }
  }
  EXPECT_THAT(missing, ::testing::IsEmpty());
  EXPECT_EQ((*shared_record)->Market.size(), static_cast<std::size_t>(kWorkers * kRounds));
}

}  // namespace
}  // namespace tavelund::deploy
