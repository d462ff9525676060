#include "builder/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "builder/shell_runner.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "support/process_probe.h"
#include "support/temp_home.h"

namespace tavelund::builder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(project_)); }
  const fs::path project_ = test_support::TestHome() / "TavelundProjects" / "quiz";
};

TEST_F(TerminalTest, BlankCommandRunsNothing) {
  auto run = RunTerminal(core::Context::Background(), "   ", "");
  EXPECT_FALSE(run.error);
  EXPECT_EQ(json::Write(run.value), R"({"command":"   ","output":"","exitCode":0,"cwd":"","durationMs":0})");
}

TEST_F(TerminalTest, RefusedCommandNeverStarts) {
  const fs::path marker = project_ / "formatted";
  auto run = RunTerminal(core::Context::Background(), "format c: && touch " + marker.string(),
                         project_.string());
  EXPECT_EQ(run.value.ExitCode, 126);
  EXPECT_THAT(run.value.Output, StartsWith("보안 정책상 차단된 위험 명령입니다: "));
  EXPECT_EQ(run.value.Error, run.value.Output);
  EXPECT_EQ(run.error.message(), run.value.Output);
  EXPECT_EQ(run.value.DurationMs, 0);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(TerminalTest, OutputExitCodesAndErrors) {
  struct Case {
    std::string command;
    std::string output;
    int exit_code;
    std::string error;
  };
  const Case cases[] = {
      {"echo hi", "hi", 0, ""},
      {"  printf '안녕\\r\\n\\n'  ", "안녕", 0, ""},
      {"echo out; echo err >&2; exit 3", "out\nerr", 3, "exit status 3"},
      {"no-such-program-xyz", "/bin/sh: 1: no-such-program-xyz: not found", 127, "exit status 127"},
      {"pwd", project_.string(), 0, ""},
  };
  for (const Case& c : cases) {
    auto run = RunTerminal(core::Context::Background(), c.command, project_.string());
    EXPECT_FALSE(run.error) << c.command;
    EXPECT_EQ(run.value.Command, std::string(core::TrimSpace(c.command)));
    EXPECT_EQ(run.value.Output, c.output) << c.command;
    EXPECT_EQ(run.value.ExitCode, c.exit_code) << c.command;
    EXPECT_EQ(run.value.Error, c.error) << c.command;
  }
}

TEST_F(TerminalTest, DefaultFolderIsCreatedAndAMissingFolderIsReported) {
  auto run = RunTerminal(core::Context::Background(), "pwd", "");
  EXPECT_EQ(run.value.Cwd, (test_support::TestHome() / "TavelundProjects").string());
  EXPECT_EQ(run.value.Output, run.value.Cwd);

  auto missing = RunTerminal(core::Context::Background(), "echo x", (project_ / "gone").string());
  EXPECT_FALSE(missing.error);
  EXPECT_EQ(missing.value.ExitCode, 1);
  EXPECT_THAT(missing.value.Error, StartsWith("chdir "));
}

TEST_F(TerminalTest, TimeOutEndsTheWholeProcessTree) {
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), 300ms);
  auto run = RunTerminal(ctx, "sleep 30 & echo $!; wait", project_.string());
  EXPECT_EQ(run.value.Error, "signal: terminated");
  EXPECT_EQ(run.value.ExitCode, 128 + 15);
  const pid_t child = std::stoi(run.value.Output);
  EXPECT_TRUE(test_support::AwaitProcessEnd(child)) << "the shell's child survived the time-out";
}

TEST_F(TerminalTest, RunawayOutputIsCapped) {
  auto run = RunTerminal(core::Context::Background(), "yes 가나다 | head -c 20000000; echo end",
                         project_.string());
  EXPECT_FALSE(run.error);
  EXPECT_LE(run.value.Output.size(), kMaxCapturedOutput + 200);
  EXPECT_THAT(run.value.Output, HasSubstr("출력이 너무 길어 중간 부분을 생략했습니다"));
  EXPECT_THAT(run.value.Output, ::testing::EndsWith("end"));
}

TEST_F(TerminalTest, SystemTerminalOpensInTheFolderWithoutAShellCommand) {
  const fs::path bin = test_support::TestHome() / "bin";
  const fs::path record = test_support::TestHome() / "terminal-opened";
  ASSERT_FALSE(core::MakeDirs(bin));
  ASSERT_FALSE(core::WriteWholeFile(bin / "x-terminal-emulator",
                                    "#!/bin/sh\n{ pwd; echo \"$#\"; } > '" + record.string() + ".tmp'\n"
                                    "mv '" + record.string() + ".tmp' '" + record.string() + "'\n",
                                    0755));
  const std::string old_path = core::GetEnv("PATH");
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  const fs::path odd = project_ / "it's $(here)";
  ASSERT_FALSE(core::MakeDirs(odd));
  const core::Error err = OpenSystemTerminal(odd.string());
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(err) << err.message();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_EQ(core::ReadWholeFile(record).value_or(""), odd.string() + "\n0\n");
}

}  // namespace
}  // namespace tavelund::builder
