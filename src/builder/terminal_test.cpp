/*
 * Exercises the terminal with real shells, processes and files under a test home, from refusals
 * and exit codes to time-outs, output caps, sandbox limits and locales. kApproved is passed where
 * the approval step would get in the way of what is being checked. Some tests change environment
 * variables of the whole process and put them back once the calls under test have returned, so
 * these tests must not run side by side in one process.
 */
#include "builder/terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "builder/errors.h"
#include "builder/shell_runner.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "harness/refuse_nul.h"
#include "support/process_probe.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::builder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The teacher approved these on the approval card.
const TerminalOptions kApproved{.approved = true};

class TerminalTest : public ::testing::Test {
 protected:
  // An Error is true when something failed, hence ASSERT_FALSE; a fatal failure here keeps the
  // test body from running.
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(project_)); }
  const fs::path project_ = test_support::TestHome() / "TavelundProjects" / "quiz";
};

// Pins the exact JSON. The command keeps its blanks because the early return uses the text as
// given, and error and timedOut are absent because empty values are omitted for those two fields.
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
  // Stays at its default, since the duration is filled in only after a run.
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
  // The printf case covers both trims: the command loses its outer blanks and the output loses
  // "\r\n\n". The not-found text is in dash's wording, so that case depends on which shell /bin/sh
  // is.
  const Case cases[] = {
      {"echo hi", "hi", 0, ""},
      {"  printf '안녕\\r\\n\\n'  ", "안녕", 0, ""},
      {"echo out; echo err >&2; exit 3", "out\nerr", 3, "exit status 3"},
      {"no-such-program-xyz", "/bin/sh: 1: no-such-program-xyz: not found", 127, "exit status 127"},
      {"pwd", project_.string(), 0, ""},
  };
  for (const Case& c : cases) {
    auto run = RunTerminal(core::Context::Background(), c.command, project_.string(), kApproved);
    // Exit codes 3 and 127 also leave the call's own error empty: the shell did start, so the
    // failure is told in the result.
    EXPECT_FALSE(run.error) << c.command;
    EXPECT_EQ(run.value.Command, std::string(core::TrimSpace(c.command)));
    EXPECT_EQ(run.value.Output, c.output) << c.command;
    EXPECT_EQ(run.value.ExitCode, c.exit_code) << c.command;
    EXPECT_EQ(run.value.Error, c.error) << c.command;
  }
}

TEST_F(TerminalTest, DefaultFolderIsCreatedAndAMissingFolderIsReported) {
  auto run = RunTerminal(core::Context::Background(), "pwd", "", kApproved);
  EXPECT_EQ(run.value.Cwd, (test_support::TestHome() / "TavelundProjects").string());
  // The output of pwd shows that the shell really ran in the folder the result reports.
  EXPECT_EQ(run.value.Output, run.value.Cwd);

  // A named folder is not created, so the run fails at chdir. That error carries no exit code or
  // signal, hence exit code 1.
  auto missing =
      RunTerminal(core::Context::Background(), "echo x", (project_ / "gone").string(), kApproved);
  EXPECT_FALSE(missing.error);
  EXPECT_EQ(missing.value.ExitCode, 1);
  EXPECT_THAT(missing.value.Error, StartsWith("chdir "));
}

TEST_F(TerminalTest, TimeOutEndsTheWholeProcessTree) {
  // The caller's context ends after 300 ms, well inside the 60-second limit, which keeps the test
  // short. The shell prints the pid of its background child and then waits, so both are still
  // alive when the stop comes.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), 300ms);
  auto run = RunTerminal(ctx, "sleep 30 & echo $!; wait", project_.string(), kApproved);
  EXPECT_EQ(run.value.Error, "signal: terminated");
  EXPECT_EQ(run.value.ExitCode, 128 + 15);
  // The trimmed output is the pid alone. Following that process shows that the stop reached beyond
  // the shell itself.
  const pid_t child = std::stoi(run.value.Output);
  EXPECT_TRUE(test_support::AwaitProcessEnd(child)) << "the shell's child survived the time-out";
}

TEST_F(TerminalTest, RunawayOutputIsCapped) {
  // 20,000,000 bytes far exceed the cap of 4,194,304, and the extra 200 below leave room for the
  // notice. "end" is printed last and must survive, because the middle is what gets dropped.
  auto run = RunTerminal(core::Context::Background(), "yes 가나다 | head -c 20000000; echo end",
                         project_.string(), kApproved);
  EXPECT_FALSE(run.error);
  EXPECT_LE(run.value.Output.size(), kMaxCapturedOutput + 200);
  EXPECT_THAT(run.value.Output, HasSubstr("출력이 너무 길어 중간 부분을 생략했습니다"));
  EXPECT_THAT(run.value.Output, ::testing::EndsWith("end"));
}

TEST_F(TerminalTest, SystemTerminalOpensInTheFolderWithoutAShellCommand) {
  const fs::path bin = test_support::TestHome() / "bin";
  const fs::path record = test_support::TestHome() / "terminal-opened";
  ASSERT_FALSE(core::MakeDirs(bin));
  // The fake emulator records its working folder and its argument count. It writes a .tmp file and
  // then renames it, so the waiting loop below cannot read a half-written record.
  ASSERT_FALSE(core::WriteWholeFile(bin / "x-terminal-emulator",
                                    "#!/bin/sh\n{ pwd; echo \"$#\"; } > '" + record.string() + ".tmp'\n"
                                    "mv '" + record.string() + ".tmp' '" + record.string() + "'\n",
                                    0755));
  const std::string old_path = core::GetEnv("PATH");
  // Placed first on the search path, so that the fake is found before a real emulator.
  setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  // The quote, the space and the "$(" would break the text or be expanded if the folder were ever
  // pasted into a shell command.
  const fs::path odd = project_ / "it's $(here)";
  ASSERT_FALSE(core::MakeDirs(odd));
  const core::Error err = OpenSystemTerminal(odd.string());
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(err) << err.message();
  // OpenSystemTerminal does not wait for the emulator, so the record may appear after it returns;
  // ten seconds bound the wait.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // The count is 0 because only gnome-terminal is given the folder as an argument; this emulator
  // learns it from its working folder alone.
  EXPECT_EQ(core::ReadWholeFile(record).value_or(""), odd.string() + "\n0\n");
}

TEST_F(TerminalTest, ANulInTheCommandOrFolderIsRefusedAndNothingRuns) {
  ASSERT_FALSE(core::MakeDirs(project_ / "build" / "cache"));
  struct Case {
    std::string command;
    std::string cwd;
    std::string message;
  };
  // Lengths are spelled out because a std::string built from a plain literal ends at the first
  // NUL. In the first case 12 characters, the NUL and the 6 of "/cache" make 19.
  const Case cases[] = {
      {std::string("rm -rf build\0/cache", 19), project_.string(),
       "명령에 NUL 문자가 들어 있어 받을 수 없습니다"},
      {"rm -rf build", project_.string() + std::string("\0/elsewhere", 11),
       "작업 폴더에 NUL 문자가 들어 있어 받을 수 없습니다"},
  };
  for (const Case& c : cases) {
    auto run = RunTerminal(core::Context::Background(), c.command, c.cwd);
    EXPECT_THAT(run.error, test_support::IsError(harness::ErrNulInInput)) << run.error.message();
    EXPECT_EQ(run.error.message(), c.message);
    EXPECT_EQ(run.value.ExitCode, kRefusedExitCode);
    EXPECT_EQ(run.value.Output, c.message);
    EXPECT_EQ(run.value.Error, c.message);
  }
  // A shell given the first command would see only "rm -rf build" and delete this folder, so its
  // survival shows that the command did not run.
  EXPECT_TRUE(fs::exists(project_ / "build" / "cache"));
  // RunShellCommand and OpenSystemTerminal make the check themselves, so callers that do not go
  // through RunTerminal are refused too.
  ShellRun direct = RunShellCommand(core::Context::Background(), std::string("true\0x", 6), "", 1s);
  EXPECT_THAT(direct.error, test_support::IsError(harness::ErrNulInInput));
  EXPECT_THAT(OpenSystemTerminal(project_.string() + std::string("\0x", 2)), test_support::IsError(harness::ErrNulInInput));
}

TEST_F(TerminalTest, ACommandNeedingApprovalRunsOnlyWhenApproved) {
  const std::string command = "touch approved-marker";
  // Stops here if the policy no longer asks about touch, since the refusal below would then have
  // no cause.
  ASSERT_TRUE(JudgeCommand(command).RequiresApproval);
  auto refused = RunTerminal(core::Context::Background(), command, project_.string());
  EXPECT_THAT(refused.error, test_support::IsError(ErrApprovalRequired));
  EXPECT_EQ(refused.error.message(),
            "선생님의 승인이 필요한 명령입니다: " + JudgeCommand(command).Reason);
  EXPECT_EQ(refused.value.ExitCode, kRefusedExitCode);
  EXPECT_EQ(refused.value.Output, refused.error.message());
  EXPECT_EQ(refused.value.Error, refused.error.message());
  EXPECT_FALSE(fs::exists(project_ / "approved-marker"));

  auto approved = RunTerminal(core::Context::Background(), command, project_.string(), kApproved);
  EXPECT_FALSE(approved.error);
  EXPECT_EQ(approved.value.ExitCode, 0);
  EXPECT_TRUE(fs::exists(project_ / "approved-marker"));
}

TEST_F(TerminalTest, WithoutASandboxEveryCommandNeedsApproval) {
  // Passing the mode in lets the verdicts be checked on a machine that has neither sandbox.
  for (const platform::sandbox::Mode mode :
       {platform::sandbox::Mode::kLandlock, platform::sandbox::Mode::kBubblewrap}) {
    EXPECT_TRUE(JudgeCommand("echo hi", mode).Allowed);
  }
  const harness::CommandDecision unconfined = JudgeCommand("echo hi", platform::sandbox::Mode::kNone);
  EXPECT_TRUE(unconfined.RequiresApproval);
  EXPECT_FALSE(unconfined.Allowed);
  EXPECT_EQ(unconfined.Reason, kUnconfinedReason);
  EXPECT_TRUE(JudgeCommand("format c:", platform::sandbox::Mode::kNone).Denied);

  // RunTerminal takes no mode, so the variable chooses the one it judges and runs under. It is
  // removed right after the two calls so that it does not carry over into later tests.
  setenv(platform::sandbox::kModeVariable, "none", 1);
  auto refused = RunTerminal(core::Context::Background(), "echo hi", project_.string());
  auto approved = RunTerminal(core::Context::Background(), "echo hi", project_.string(), kApproved);
  unsetenv(platform::sandbox::kModeVariable);
  EXPECT_EQ(refused.error.message(), "선생님의 승인이 필요한 명령입니다: " + std::string(kUnconfinedReason));
  EXPECT_EQ(approved.value.Output, "hi");
}

// The kernel keeps an approved command inside its project, whatever it says.
TEST_F(TerminalTest, AnApprovedCommandStaysInItsProject) {
  // Known content outside the project, so that an append by the command would show.
  ASSERT_FALSE(core::WriteWholeFile(test_support::TestHome() / ".bashrc", "teacher\n"));
  ASSERT_FALSE(core::MakeDirs(project_ / "src"));
  // The command starts in src while the project is its parent: ../inside.txt may be written
  // because project_root, not cwd, sets the boundary. The failed write to .bashrc is the shell's
  // failure, so it does not become the call's error.
  auto run = RunTerminal(core::Context::Background(),
                         "echo inside > ../inside.txt; echo pwned >> \"$HOME/.bashrc\"",
                         (project_ / "src").string(), {.approved = true, .project_root = project_.string()});
  EXPECT_FALSE(run.error);
  EXPECT_TRUE(fs::exists(project_ / "inside.txt"));
  EXPECT_EQ(core::ReadWholeFile(test_support::TestHome() / ".bashrc").value_or(""), "teacher\n");
}

// A copied project's .git/config names a program for `git status` to start; the teacher's git in
// the terminal does not start it, in every mode.
TEST_F(TerminalTest, GitInACommandRunsNoFsmonitorTheProjectNames) {
  if (!core::LookPath("git")) GTEST_SKIP() << "git is not installed";
  ASSERT_FALSE(core::WriteWholeFile(project_ / "mark.sh", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/fsmonitor-ran\"\n"));
  // Without the execute permission git could not start the script, and the marker would be missing
  // for the wrong reason.
  fs::permissions(project_ / "mark.sh", fs::perms::owner_all);
  ShellRun init = RunShellCommand(core::Context::Background(), "git init -q .", project_.string(), 60s);
  ASSERT_FALSE(init.error) << init.output.combined;
  // Appended only after git init, which creates .git/config. From here on a plain git status would
  // have a program to start.
  std::ofstream(project_ / ".git" / "config", std::ios::app)
      << "[core]\n\tfsmonitor = " << (project_ / "mark.sh").string() << "\n";
  // A mode this machine lacks is skipped, as its runs could not be confined; "none" needs no
  // support and is tried everywhere.
  const bool has_landlock = platform::sandbox::LandlockAbi() > 0;
  const bool has_bwrap = core::LookPath("bwrap").has_value();
  for (const char* mode : {"landlock", "bubblewrap", "none"}) {
    if ((mode == std::string_view("landlock") && !has_landlock) || (mode == std::string_view("bubblewrap") && !has_bwrap)) {
      continue;
    }
    SCOPED_TRACE(mode);
    setenv(platform::sandbox::kModeVariable, mode, 1);
    ShellRun status = RunShellCommand(core::Context::Background(), "git status --short", project_.string(), 60s);
    unsetenv(platform::sandbox::kModeVariable);
    EXPECT_FALSE(status.error) << status.output.combined;
    EXPECT_THAT(status.output.combined, HasSubstr("mark.sh"));  // git did run and list the project
    // Checked inside the loop, so that SCOPED_TRACE names the mode in which the script ran.
    EXPECT_FALSE(fs::exists(project_ / "fsmonitor-ran"));
  }
}

TEST_F(TerminalTest, AWriteBeyondTheFileSizeLimitSaysSo) {
  // Asks for 3,000,000 bytes against a limit of 1,048,576, so the write is cut off partway.
  ShellRun run = RunShellCommand(core::Context::Background(), "head -c 3000000 /dev/zero > big",
                                 project_.string(), 60s,
                                 {.project_root = project_, .max_file_bytes = 1024 * 1024});
  EXPECT_EQ(run.error.message(), platform::sandbox::FileSizeLimitMessage(1024 * 1024));
  // The reworded error wraps the run's own, so its ExitDetail can still be found. 153 is 128 plus
  // 25, the number of SIGXFSZ on common Linux platforms: the shell reports a child killed by that
  // signal as its own exit code.
  const core::ExitDetail* exit = core::As<core::ExitDetail>(run.error);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->exit_code, 153);
  EXPECT_LE(fs::file_size(project_ / "big"), 1024u * 1024u);
}

TEST(Utf8LocaleEnvironmentTest, KeepsAUtf8LocaleAndSetsOneOtherwise) {
  struct Case {
    std::string lc_all, lc_ctype, lang;
    bool kept;
  };
  // kept means that no entries are added and the caller's locale passes through. The last case
  // shows that a set LC_CTYPE decides even when LANG names UTF-8.
  const Case cases[] = {
      {"", "", "ko_KR.UTF-8", true},
      {"", "", "en_US.utf8", true},
      {"", "", "C.UTF-8", true},
      {"", "", "de_DE.UTF-8@euro", true},
      {"ko_KR.UTF-8", "", "C", true},        // LC_ALL wins over everything
      {"", "ko_KR.UTF-8", "", true},         // then LC_CTYPE
      {"", "", "", false},
      {"", "", "C", false},
      {"", "", "POSIX", false},
      {"", "", "ko_KR.EUC-KR", false},
      {"", "", "ko_KR", false},
      {"C", "", "ko_KR.UTF-8", false},       // an LC_ALL of C makes the shell ASCII
      {"", "ko_KR.eucKR", "ko_KR.UTF-8", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> env = Utf8LocaleEnvironment(c.lc_all, c.lc_ctype, c.lang);
    if (c.kept) {
      EXPECT_TRUE(env.empty()) << c.lc_all << "|" << c.lc_ctype << "|" << c.lang;
    } else {
      EXPECT_EQ(env, (std::vector<std::string>{"LC_ALL=C.UTF-8", "LANG=C.UTF-8"}))
          << c.lc_all << "|" << c.lc_ctype << "|" << c.lang;
    }
  }
}

TEST_F(TerminalTest, TheTeachersUtf8LocaleReachesTheCommand) {
  // Saved before the first change, as the values are needed to put the environment back.
  const std::string saved_lang = core::GetEnv("LANG");
  const std::string saved_all = core::GetEnv("LC_ALL");
  const std::string saved_ctype = core::GetEnv("LC_CTYPE");
  // Both outrank LANG, so values from the machine would otherwise decide instead of the LANG set
  // below.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  setenv("LANG", "ko_KR.UTF-8", 1);
  auto kept = RunTerminal(core::Context::Background(), "echo \"$LANG|$LC_ALL\"", project_.string(), kApproved);
  setenv("LANG", "ko_KR.EUC-KR", 1);
  auto set = RunTerminal(core::Context::Background(), "echo \"$LANG|$LC_ALL\"", project_.string(), kApproved);
  // An empty saved value is treated as unset: the variable is removed rather than left defined and
  // empty.
  const auto restore = [](const char* name, const std::string& value) {
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  };
  restore("LANG", saved_lang);
  restore("LC_ALL", saved_all);
  restore("LC_CTYPE", saved_ctype);
  // Nothing follows the bar because no LC_ALL was added to a UTF-8 locale. With EUC-KR both are
  // replaced, LC_ALL included because it outranks the other locale variables.
  EXPECT_EQ(kept.value.Output, "ko_KR.UTF-8|");
  EXPECT_EQ(set.value.Output, "C.UTF-8|C.UTF-8");
}

}  // namespace
}  // namespace tavelund::builder
