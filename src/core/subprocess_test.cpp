/*
 * Runs real shell children through RunProcess, StartProcess and LookPath and checks their output,
 * error texts and how they end. Shell builds the commands and the tests then adjust single fields,
 * such as output mode, deadline or limit. RecordingSetup stands in for a child setup, so the same
 * expectations can be put to a start with a setup and one without. Marker and pid files under
 * TestHome show what a child did, or did not do, outside its captured output.
 */
#include "core/subprocess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/utf8.h"
#include "support/process_probe.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::core {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::EndsWith;

// The script travels as one argument after `-c`, so only the child's `sh` interprets it. Fields
// not named here keep their defaults: combined output, no limit, no setup.
Command Shell(std::string script) { return Command{.program = "sh", .args = {"-c", std::move(script)}}; }

TEST(SubprocessTest, CombinedOutputKeepsWriteOrderAndSeparateSplitsIt) {
  // Only the middle line goes to standard error, so "a, b, c" comes out in order only if both
  // streams share one pipe.
  auto combined = RunProcess(Context::Background(), Shell("echo a; echo b >&2; echo c"));
  EXPECT_FALSE(combined.error);
  EXPECT_EQ(combined.value.combined, "a\nb\nc\n");
  EXPECT_EQ(combined.value.exit_code, 0);

  Command separate = Shell("echo out; echo err >&2");
  separate.output = OutputMode::kSeparate;
  auto split = RunProcess(Context::Background(), separate);
  EXPECT_EQ(split.value.out, "out\n");
  EXPECT_EQ(split.value.err, "err\n");
}

TEST(SubprocessTest, WorkingFolderEnvironmentAndEmptyInput) {
  // `cat` returns at once only because standard input is empty; with an inherited terminal it
  // would block and "end" would not be printed.
  Command command = Shell("pwd; echo \"$GREETING\"; cat; echo end");
  command.working_dir = test_support::TestHome();
  command.extra_env = {"GREETING=안녕"};
  auto result = RunProcess(Context::Background(), command);
  EXPECT_FALSE(result.error) << result.error.message();
  EXPECT_EQ(result.value.combined, test_support::TestHome().string() + "\n안녕\nend\n");
}

TEST(SubprocessTest, FailuresHaveGoLikeTexts) {
  auto failed = RunProcess(Context::Background(), Shell("echo partial; exit 3"));
  EXPECT_EQ(failed.error.message(), "exit status 3");
  ASSERT_NE(As<ExitDetail>(failed.error), nullptr);
  EXPECT_EQ(As<ExitDetail>(failed.error)->exit_code, 3);
  // A failing run still fills `value`, so callers can show what the program printed before it
  // exited.
  EXPECT_EQ(failed.value.combined, "partial\n") << "output is kept with the error";

  auto missing = RunProcess(Context::Background(), Command{.program = "no-such-program-xyz"});
  EXPECT_EQ(missing.error.message(), "exec: \"no-such-program-xyz\": executable file not found in $PATH");

  Command bad_dir = Shell("true");
  bad_dir.working_dir = test_support::TestHome() / "absent";
  EXPECT_THAT(RunProcess(Context::Background(), bad_dir).error.message(),
              StartsWith("chdir " + bad_dir.working_dir.string() + ": no such file"));
}

TEST(SubprocessTest, DeadlineEndsTheWholeProcessGroup) {
  const auto pid_file = test_support::TestHome() / "grandchild.pid";
  auto [ctx, cancel] = WithTimeout(Context::Background(), 300ms);
  // The shell records the background sleep's id from `$!`, then stays in `wait` until the
  // deadline. A signal sent to the shell alone would leave that sleep running.
  auto result = RunProcess(ctx, Shell("sleep 30 & echo $! > '" + pid_file.string() + "'; wait"));
  // The error names only the signal; that a deadline caused it is seen from the context's own
  // Err().
  EXPECT_EQ(result.error.message(), "signal: terminated");
  EXPECT_THAT(ctx.Err(), test_support::IsError(ErrDeadlineExceeded));
  std::ifstream in(pid_file);
  pid_t grandchild = 0;
  // Must stop the test on failure, since otherwise the probe below would be given process id 0.
  ASSERT_TRUE(in >> grandchild);
  EXPECT_TRUE(test_support::AwaitProcessEnd(grandchild)) << "the background sleep survived";
}

TEST(SubprocessTest, ChildIgnoringTerminateIsKilledAfterTheGrace) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // An ignored signal stays ignored across exec, so the `sleep` disregards SIGTERM just as the
  // shell does.
  Command stubborn = Shell("trap '' TERM; sleep 30");
  stubborn.terminate_grace = 100ms;
  // Already canceled before the start: nothing runs at all.
  EXPECT_THAT(RunProcess(ctx, stubborn).error, test_support::IsError(ErrCanceled));

  // SIGTERM arrives after 200 ms and is ignored; SIGKILL follows 100 ms later, hence "killed"
  // rather than "terminated".
  auto [live, stop] = WithTimeout(Context::Background(), 200ms);
  auto result = RunProcess(live, stubborn);
  EXPECT_EQ(result.error.message(), "signal: killed");
}

TEST(SubprocessTest, OutputLimitKeepsBeginningAndEnd) {
  // A line of three Hangul syllables and a newline takes 10 bytes, so 5000000 bytes end exactly on
  // a line boundary. The input is therefore valid UTF-8, and a broken character could come only
  // from the truncation.
  Command flood = Shell("echo first; yes 가나다 | head -c 5000000; echo; echo last");
  flood.output_limit = 1000;
  flood.truncation_notice = "\n[생략]\n";
  auto result = RunProcess(Context::Background(), flood);
  EXPECT_FALSE(result.error);
  // The limit counts kept output only; the notice comes on top of it.
  EXPECT_LE(result.value.combined.size(), 1000 + flood.truncation_notice.size());
  EXPECT_THAT(result.value.combined, StartsWith("first\n가나다\n"));
  EXPECT_THAT(result.value.combined, HasSubstr("\n[생략]\n"));
  EXPECT_THAT(result.value.combined, EndsWith("\nlast\n"));
  EXPECT_TRUE(IsValidUtf8(result.value.combined)) << "cut inside a character";
}

TEST(SubprocessTest, StartDoesNotWait) {
  const auto marker = test_support::TestHome() / "started";
  Result<pid_t> pid = StartProcess(Shell("echo ok > '" + marker.string() + "'"));
  ASSERT_TRUE(pid) << pid.error().message();
  // The child runs on its own schedule, so the marker is polled for, with ten seconds as the upper
  // bound.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(StartProcess(Command{.program = "no-such-program-xyz"}));
}

// A stand-in for confinement: records that it ran in the child, or refuses with an errno value.
class RecordingSetup final : public ChildSetup {
 public:
  explicit RecordingSetup(int result) : result_(result) {}
  // Runs between fork and exec, where allocating is forbidden; reading a plain int keeps to that.
  // 0 lets the start go on, any other value is reported to the parent as an errno.
  int InChild() const noexcept override { return result_; }
  // Called in the parent after the child has reported its failure, so building a string is allowed
  // here.
  std::string FailureText() const override { return "격리 준비"; }

 private:
  int result_;
};

// The same runs with a child setup (fork and exec) behave as without one (posix_spawn).
TEST(SubprocessTest, AChildSetupKeepsEverythingARunDoes) {
  for (const bool with_setup : {false, true}) {
    SCOPED_TRACE(with_setup);
    // The bar separates the two variables: "안녕|" with nothing after it shows that GREETING was
    // added and DROPPED removed.
    Command command = Shell("pwd; echo \"$GREETING|$DROPPED\"; cat; echo err >&2; exit 4");
    command.working_dir = test_support::TestHome();
    command.extra_env = {"GREETING=안녕"};
    command.unset_env = {"DROPPED"};
    ::setenv("DROPPED", "leaked", 1);
    if (with_setup) command.child_setup = std::make_shared<RecordingSetup>(0);
    command.output = OutputMode::kSeparate;
    auto run = RunProcess(Context::Background(), command);
    ::unsetenv("DROPPED");
    EXPECT_EQ(run.value.out, test_support::TestHome().string() + "\n안녕|\n");
    EXPECT_EQ(run.value.err, "err\n");
    EXPECT_EQ(run.error.message(), "exit status 4");

    // The folder is entered before the setup runs, so the error is about chdir in both rounds.
    command.working_dir = test_support::TestHome() / "absent";
    EXPECT_THAT(RunProcess(Context::Background(), command).error.message(), StartsWith("chdir "));
  }
  // With a setup the child leads a session of its own: no terminal to reach.
  Command session = Shell(R"(read -r pid comm state ppid pgrp sid rest < /proc/$$/stat; echo "$pid $pgrp $sid")");
  session.child_setup = std::make_shared<RecordingSetup>(0);
  auto ids = RunProcess(Context::Background(), session);
  // The stat line starts with pid, name, state, parent, group and session. The name "(sh)" holds
  // no space, so `read` splits the fields correctly. setsid makes the child leader of a new
  // session and group, so all three ids are equal.
  std::istringstream fields(ids.value.combined);
  pid_t pid = 0, group = 0, sid = 0;
  ASSERT_TRUE(fields >> pid >> group >> sid) << ids.value.combined;
  EXPECT_EQ(group, pid);
  EXPECT_EQ(sid, pid);
}

TEST(SubprocessTest, AFailingChildSetupStopsTheProgramBeforeItRuns) {
  const auto marker = test_support::TestHome() / "ran";
  Command command = Shell("touch '" + marker.string() + "'");
  // A nonzero result ends the child before exec, so `touch` never runs and the marker stays
  // absent.
  command.child_setup = std::make_shared<RecordingSetup>(EPERM);
  auto run = RunProcess(Context::Background(), command);
  EXPECT_EQ(run.error.message(), "격리 준비: operation not permitted");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(StartProcess(command));
}

TEST(SubprocessTest, LookPathFindsProgramsOnPath) {
  // Only the ending is compared, because the folder holding `sh` differs between systems.
  EXPECT_THAT(LookPath("sh").value(), EndsWith("/sh"));
  EXPECT_EQ(LookPath("/bin/sh").value(), "/bin/sh");
  EXPECT_FALSE(LookPath("/no/such/file"));
  EXPECT_FALSE(LookPath(""));
}

}  // namespace
}  // namespace tavelund::core
