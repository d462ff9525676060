// Eight editor processes writing the same per-user file at once must lose nothing: the window,
// serve mode and every `invoke` call are separate processes over the same files.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>

#include "agents/session_manager.h"
#include "auth/shared_profiles.h"
#include "core/files.h"
#include "core/json.h"
#include "harness/audit_log.h"
#include "workspace/copyright/provenance.h"
#include "workspace/copyright/records.h"
#include "workspace/copyright/usage_history.h"
#include "support/temp_home.h"

extern char** environ;

namespace tavelund {
namespace {

namespace fs = std::filesystem;

constexpr int kWorkers = 8;
constexpr int kWrites = 50;

// Runs kWorkers workers writing `kind` at `place` together (all wait on one pipe until it
// closes), and waits for them. Each must end with status 0.
void RunWorkers(const std::string& kind, const std::string& place) {
  int gate[2];
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<std::string> args = {SHARED_FILE_WORKER, kind, place, std::to_string(w),
                                     std::to_string(kWrites)};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, SHARED_FILE_WORKER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    workers.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker failed, status " << status;
  }
}

// Every "w<worker>-<i>" name that `seen` lacks.
std::vector<std::string> Missing(const std::multiset<std::string>& seen) {
  std::vector<std::string> missing;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = fmt::format("w{}-{}", w, i);
      if (!seen.contains(name)) missing.push_back(name);
    }
  }
  return missing;
}

TEST(SharedFilesProcessesTest, TeacherProfilesLoseNoSave) {
  const fs::path file = test_support::TestHome() / "Tavelund" / "shared_teacher_profiles.json";
  ASSERT_FALSE(core::MakeDirs(file.parent_path()));
  RunWorkers("profiles", file.string());
  auth::SharedProfileStore store(file);
  std::multiset<std::string> seen;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string name = fmt::format("w{}-{}", w, i);
      if (auto loaded = store.Load(name + "@school.kr").session; loaded && loaded->Name == name) {
        seen.insert(name);
      }
    }
  }
  EXPECT_THAT(Missing(seen), ::testing::IsEmpty());
}

TEST(SharedFilesProcessesTest, UsageHistoryKeepsTheNewestEntriesOfEveryProcess) {
  const fs::path root = test_support::TestHome() / "project";
  ASSERT_FALSE(core::MakeDirs(root));
  RunWorkers("usage", root.string());
  std::vector<workspace::copyright::AssetUsageLog> history;
  const auto text = core::ReadWholeFile(root / workspace::copyright::kUsageHistoryFile);
  ASSERT_TRUE(text);
  ASSERT_FALSE(json::Read(*text, history));
  ASSERT_EQ(history.size(), workspace::copyright::kUsageHistoryLimit);
  // The history keeps the newest 100 of 400. A lost update shows as a hole: a process's entry
  // missing while a later one of the same process is kept.
  std::map<int, std::set<int>> kept;
  std::set<std::string> ids;
  for (const auto& entry : history) {
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(entry.FilePath.c_str(), "w%d-%d", &w, &i), 2) << entry.FilePath;
    EXPECT_TRUE(kept[w].insert(i).second) << "twice: " << entry.FilePath;
    ids.insert(entry.ID);
  }
  EXPECT_EQ(ids.size(), history.size());
  for (const auto& [w, indexes] : kept) {
    EXPECT_EQ(*indexes.rbegin(), kWrites - 1) << "worker " << w;
    EXPECT_EQ(static_cast<int>(indexes.size()), kWrites - *indexes.begin()) << "worker " << w;
  }
}

TEST(SharedFilesProcessesTest, ChatHistoryLinesStayWholeAndNoneIsLost) {
  const fs::path dir = test_support::TestHome() / "sessions";
  ASSERT_FALSE(core::MakeDirs(dir));
  RunWorkers("chat", dir.string());
  agents::SessionManager sessions(dir);
  auto history = sessions.LoadHistory("shared");
  ASSERT_TRUE(history && *history);
  std::multiset<std::string> seen;
  for (const auto& message : **history) {
    seen.insert(message.ID);
    EXPECT_EQ(message.Content, message.ID + " " + std::string(20000, 'x'));
  }
  EXPECT_THAT(Missing(seen), ::testing::IsEmpty());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWorkers * kWrites));
}

TEST(SharedFilesProcessesTest, AuditLogLinesStayWholeAndNoneIsLost) {
  RunWorkers("audit", "-");
  auto dir = harness::GetAuditLogDir();
  ASSERT_TRUE(dir);
  std::ifstream in(*dir / "shared.jsonl");
  std::multiset<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    harness::AuditEvent event;
    ASSERT_FALSE(json::Read(line, event)) << line;
    seen.insert(event.Detail);
  }
  EXPECT_THAT(Missing(seen), ::testing::IsEmpty());
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWorkers * kWrites));
}

}  // namespace
}  // namespace tavelund
