#include "update/handoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

TEST(RestartArgumentsTest, WindowAndServeModesRestartOneShotCommandsDoNot) {
  const std::string dir = "/home/t/.local/share/tavelund-editor/";
  EXPECT_EQ(RestartArguments(dir + "tavelund-editor-window", {"x"}), Args{});
  EXPECT_EQ(RestartArguments(dir + "tavelund-editor", {"tavelund-editor"}), Args{});
  EXPECT_EQ(RestartArguments(dir + "tavelund-editor", {"te", "--serve", "--port", "0"}),
            (Args{"--serve", "--port", "0"}));
  for (const char* one_shot : {"invoke", "check", "pack", "--version", "--help"}) {
    EXPECT_EQ(RestartArguments(dir + "tavelund-editor", {"te", one_shot, "upgrade"}), std::nullopt)
        << one_shot;
  }
  EXPECT_EQ(RestartArguments("/usr/bin/python3", {"python3"}), std::nullopt);
}

// Waits up to ten seconds for `path` to appear.
bool Appears(const fs::path& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return fs::exists(path);
}

// The new program starts only after the process that handed over has ended: it then finds
// itself adopted by another parent.
TEST(StartAfterExitTest, RunsTheProgramOnceTheOldProcessIsGone) {
  const fs::path marker = test_support::TestHome() / "it's started";
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t old_editor = ::fork();
  ASSERT_GE(old_editor, 0);
  if (old_editor == 0) {
    ::close(go[1]);
    const bool ok = !StartAfterExit("/bin/sh", {"-c", "echo $PPID > \"$0\"", marker.string()});
    char byte;
    (void)::read(go[0], &byte, 1);  // lives until the test lets it end
    ::_exit(ok ? 0 : 1);
  }
  ::close(go[0]);
  // Give a program started too early the time to show itself, then let the old editor end.
  for (int i = 0; i < 30 && !fs::exists(marker); ++i) std::this_thread::sleep_for(10ms);
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(old_editor, &status, 0), old_editor);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(Appears(marker));
  std::string parent;
  for (int i = 0; i < 1000 && parent.empty(); ++i) {
    parent = test_support::ReadAll(marker);
    if (parent.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(parent.empty());
  EXPECT_NE(std::stoi(parent), old_editor);
}

TEST(ExitSoonTest, EndsTheProcessWithStatusZero) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExitSoon();
    for (;;) ::pause();
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tavelund::update
