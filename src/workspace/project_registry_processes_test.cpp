// Several editor processes (the window, serve mode, command-line calls) changing the one list
// at the same time must lose nothing: no new project dropped, no deleted one back, no rename lost.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/files.h"
#include "core/json.h"
#include "support/temp_home.h"
#include "workspace/project_registry.h"

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn below so
// that each worker gets this process's environment.
extern char** environ;

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;

TEST(ProjectListProcessesTest, WorkersChangingTheListAtOnceLoseNothing) {
  constexpr int kWorkers = 8;
  constexpr int kRounds = 15;
  const fs::path list = test_support::TestHome() / "TavelundEditor" / "projects.json";
  const fs::path projects = test_support::TestHome() / "TavelundProjects";

  // Eight workers times fifteen rounds times two gives 240 starting entries: 120 to be renamed and
  // 120 to be deleted.
  std::vector<Project> initial;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kRounds; ++i) {
      initial.push_back({.Name = "keep", .Slug = fmt::format("keep-{}-{}", w, i)});
      initial.push_back({.Name = "gone", .Slug = fmt::format("gone-{}-{}", w, i)});
    }
  }
  ASSERT_FALSE(core::MakeDirs(list.parent_path()));
  ASSERT_FALSE(core::WriteWholeFile(list, json::Write(initial, json::Style::kIndented)));

  // Every worker blocks reading this pipe until it is closed, so all start together.
  int gate[2];
  // Close-on-exec keeps the write end out of the workers. One that inherited it would hold the
  // pipe open, and the wait for end-of-file would never finish.
  ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard input does not carry close-on-exec, so the read end survives there.
  posix_spawn_file_actions_adddup2(&actions, gate[0], STDIN_FILENO);
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<std::string> args = {PROJECT_LIST_WORKER, list.string(), projects.string(), std::to_string(w),
                                     std::to_string(kRounds)};
    std::vector<char*> argv;
    // The pointers refer into args, which must stay alive and unchanged until posix_spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, PROJECT_LIST_WORKER, &actions, nullptr, argv.data(), environ), 0);
    workers.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(gate[0]);
  ::close(gate[1]);
  // Waiting has to follow the closing of the write end, or the workers would still be blocked and
  // this loop would hang.
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "worker failed, status " << status;
  }

  ProjectRegistry registry(list, projects, nullptr);
  std::map<std::string, std::string> names;
  const std::vector<Project> listed = registry.ListProjects().value();
  for (const Project& p : listed) names[p.Slug] = p.Name;
  std::map<std::string, std::string> expected;
  for (int w = 0; w < kWorkers; ++w) {
    for (int i = 0; i < kRounds; ++i) {
      expected[fmt::format("new-{}-{}", w, i)] = fmt::format("new {}-{}", w, i);
      expected[fmt::format("keep-{}-{}", w, i)] = fmt::format("renamed {} {}", w, i);
    }
  }
  // No "gone" slug is expected, so a deleted entry that came back fails here just as a dropped or
  // unrenamed one does.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(2 * kWorkers * kRounds));
}

}  // namespace
}  // namespace tavelund::workspace
