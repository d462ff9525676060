/*
 * Checks the local and remote agent runners through their public functions. The pure parts, such
 * as name checks, arguments and command extraction, are tested on plain strings. The local runs
 * put small shell scripts on PATH through FakeAgentPath, under the test home, and start them with
 * RunAgentCLI, so lookup, confinement, time limits and error texts are exercised with real
 * processes. The FakeAgentPath object has to stay alive while its scripts are looked up and run.
 * The remote tests stop at the URL policy and send no request.
 */
#include "agents/runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "agents/testing/fake_agents.h"
#include "core/files.h"
#include "support/temp_home.h"

namespace tavelund::agents {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;
using fakes::FakeAgentPath;

const core::Context kBackground = core::Context::Background();

TEST(IsPermittedAgentBinaryTest, KnownNamesWithWindowsSuffixesAndPaths) {
  EXPECT_TRUE(IsPermittedAgentBinary("claude"));
  EXPECT_TRUE(IsPermittedAgentBinary("Claude.EXE"));
  EXPECT_TRUE(IsPermittedAgentBinary("agy.cmd"));
  // Backslashes count as separators on every platform, so a Windows path is cut down to codex.bat
  // before the suffix is removed.
  EXPECT_TRUE(IsPermittedAgentBinary(R"(C:\Tools\bin\codex.bat)"));
  EXPECT_TRUE(IsPermittedAgentBinary("/usr/local/bin/codex"));
  EXPECT_TRUE(IsPermittedAgentBinary("codex.cmd.exe"));  // .exe, then .cmd, then .bat
  // The suffixes are tried once each in a fixed order. The .exe pass sees a name ending in .cmd
  // and does nothing, the .cmd pass leaves codex.exe, and that is no known id.
  EXPECT_FALSE(IsPermittedAgentBinary("codex.exe.cmd"));
}

TEST(IsPermittedAgentBinaryTest, EverythingElseIsRefused) {
  EXPECT_FALSE(IsPermittedAgentBinary("claude-dev"));
  EXPECT_FALSE(IsPermittedAgentBinary("node"));
  // A suffix is removed only when something remains in front of it, so this name stays .exe and
  // matches nothing.
  EXPECT_FALSE(IsPermittedAgentBinary(".exe"));
  EXPECT_FALSE(IsPermittedAgentBinary(""));
  EXPECT_FALSE(IsPermittedAgentBinary("claude.sh"));
  EXPECT_FALSE(IsPermittedAgentBinary("tavelund-ai"));
}

TEST(AgentArgumentsTest, NoPermissionSkippingFlag) {
  // The space does not split the prompt: it stays one argument.
  EXPECT_THAT(AgentArguments("claude", "p q"), ElementsAre("-p", "p q"));
  EXPECT_THAT(AgentArguments("agy", "p"), ElementsAre("-p", "p"));
  EXPECT_THAT(AgentArguments("CODEX", "p"), ElementsAre("exec", "p"));
  // AgentArguments lower-cases the id but does not strip suffixes, so claude.exe matches no branch
  // and gets the general --print form.
  EXPECT_THAT(AgentArguments("claude.exe", "p"), ElementsAre("--print", "p"));
}

TEST(ExtractProposedCommandsTest, BashBlockSkipsCommentsAndBlankLines) {
  // The pattern swallows the blanks around the block's content, and the line loop then drops the
  // comment and the empty line and trims the rest, leaving two commands.
  const std::string reply =
      "Try this:\n```bash\n# install first\n\npnpm install\n  pnpm build  \n```\nDone.";
  EXPECT_THAT(ExtractProposedCommands(reply), ElementsAre("pnpm install", "pnpm build"));
}

TEST(ExtractProposedCommandsTest, OtherLanguagesAreNotProposals) {
  // After the opening fence only a listed tag or blanks may come before the line break, so python
  // prevents a match.
  EXPECT_THAT(ExtractProposedCommands("```python\nprint(1)\n```"), IsEmpty());
  EXPECT_THAT(ExtractProposedCommands("no blocks at all"), IsEmpty());
}

TEST(ExtractProposedCommandsTest, TagsIgnoreLetterCaseAndUntaggedBlocksCount) {
  EXPECT_THAT(ExtractProposedCommands("```PowerShell\nGet-ChildItem\n```"),
              ElementsAre("Get-ChildItem"));
  // Each match is consumed before the next search, so commands from several blocks end up in one
  // list in text order.
  EXPECT_THAT(ExtractProposedCommands("```\nls\n```\ntext\n```sh\necho a\necho b\n```"),
              ElementsAre("ls", "echo a", "echo b"));
}

TEST(DetectInstalledCLIsTest, ListsTheThreeKnownAgentsWithWhatIsFound) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  const auto codex_path = bin.Add("codex", "echo hi");
  // Agents that are not found are still listed, with Installed false and an empty path, so the
  // size is three whatever PATH holds.
  std::vector<AgentDescriptor> agents = DetectInstalledCLIs();
  ASSERT_EQ(agents.size(), 3u);
  for (const AgentDescriptor& agent : agents) {
    EXPECT_EQ(agent.Type, "local_cli");
    if (agent.ID == "codex") {
      EXPECT_TRUE(agent.Installed);
      EXPECT_EQ(agent.Executable, codex_path.string());
      EXPECT_EQ(agent.Name, "Codex CLI");
      EXPECT_EQ(agent.Description, "Codex CLI local development assistant CLI");
    } else {
      EXPECT_FALSE(agent.Installed) << agent.ID;
      EXPECT_EQ(agent.Executable, "");
    }
  }
  // Pins the JSON key names and their order, and that an empty executable is written rather than
  // left out. Index 0 is claude because the result follows the order of KnownAgents.
  EXPECT_EQ(json::Write(agents[0]),
            R"({"id":"claude","name":"Claude Code","type":"local_cli","executable":"",)"
            R"("installed":false,"description":"Claude Code local development assistant CLI"})");
}

TEST(RunAgentCLITest, RepliesWithTheProposedCommandsAndSeesItsArguments) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // The raw string needs the SH delimiter because the script's $(pwd) is followed by a quote,
  // which would end a plain raw string. Each argument is printed in its own brackets, so a split
  // prompt would show up as extra pairs.
  bin.Add("claude",
          R"SH(printf 'args:'; for a in "$@"; do printf '[%s]' "$a"; done; echo
echo "env:$CI/$TERM/$NONINTERACTIVE/$NO_COLOR"
echo "cwd:$(pwd)"
echo "noise" >&2
printf '```bash\nnpm test\n# comment\nls -la\n```\n')SH");
  const auto work = tavelund::test_support::TestHome() / "project";
  std::filesystem::create_directories(work);
  core::Result<AgentReply> reply =
      RunAgentCLI(kBackground, "claude", work.string(), "만들어 줘 \"quiz\" $HOME");
  ASSERT_TRUE(reply) << reply.error().message();
  // The quotes and $HOME arrive literally, which shows that no shell expands the prompt on its way
  // to the program.
  EXPECT_THAT(reply->reply, HasSubstr("args:[-p][만들어 줘 \"quiz\" $HOME]\n"));
  // The four values come from the extra environment RunAgentCLI sets: CI, TERM, NONINTERACTIVE and
  // NO_COLOR.
  EXPECT_THAT(reply->reply, HasSubstr("env:1/dumb/1/1\n"));
  EXPECT_THAT(reply->reply, HasSubstr("cwd:" + work.string() + "\n"));
  // Standard error is captured separately, so on success it does not reach the reply.
  EXPECT_THAT(reply->reply, ::testing::Not(HasSubstr("noise")));
  EXPECT_THAT(reply->commands, ElementsAre("npm test", "ls -la"));
}

// The agent program is confined: its project and its own settings folder, nothing else.
TEST(RunAgentCLITest, TheAgentProgramReachesOnlyItsProjectAndItsOwnSettings) {
  const auto home = tavelund::test_support::TestHome();
  FakeAgentPath bin(home / "bin");
  // The forbidden write and read come first, and the allowed writes follow. Each success marker is
  // printed only if its write worked, so the reply shows which folders were writable.
  bin.Add("claude", R"SH(echo pwned >> "$HOME/.bashrc"
cat "$HOME/.ssh/id_ed25519"
echo session > "$HOME/.claude/session.json" && echo own-settings-written
echo code > app.js && echo project-written)SH");
  std::filesystem::create_directories(home / ".ssh");
  std::filesystem::create_directories(home / ".claude");
  // WriteWholeFile returns an error value, so a false result means the file was written.
  ASSERT_FALSE(core::WriteWholeFile(home / ".bashrc", "teacher\n"));
  ASSERT_FALSE(core::WriteWholeFile(home / ".ssh" / "id_ed25519", "secret-key-canary"));
  const auto work = home / "TavelundProjects" / "quiz";
  std::filesystem::create_directories(work);
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "claude", work.string(), "hi");
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_THAT(reply->reply, HasSubstr("own-settings-written"));
  EXPECT_THAT(reply->reply, HasSubstr("project-written"));
  EXPECT_THAT(reply->reply, ::testing::Not(HasSubstr("secret-key-canary")));
  // An unreadable file turns into an empty string and fails the comparison as well, so only the
  // untouched content passes.
  EXPECT_EQ(core::ReadWholeFile(home / ".bashrc").value_or(""), "teacher\n");
  EXPECT_TRUE(std::filesystem::exists(home / ".claude" / "session.json"));
}

TEST(RunAgentCLITest, CodexAndAgyGetTheirOwnArguments) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  const std::string echo_args = R"(for a in "$@"; do printf '[%s]' "$a"; done)";
  bin.Add("codex", echo_args);
  bin.Add("agy", echo_args);
  core::Result<AgentReply> codex = RunAgentCLI(kBackground, "codex", "", "hello");
  ASSERT_TRUE(codex);
  // The script prints no final line break and the reply is not trimmed, so the whole text can be
  // compared.
  EXPECT_EQ(codex->reply, "[exec][hello]");
  core::Result<AgentReply> agy = RunAgentCLI(kBackground, "agy", "", "hello");
  ASSERT_TRUE(agy);
  EXPECT_EQ(agy->reply, "[-p][hello]");
}

TEST(RunAgentCLITest, UnknownProgramsAreRefusedBeforeAnyLookup) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // node really is on PATH here, so the refusal must come from the list of permitted names and not
  // from a failed lookup.
  const auto node = bin.Add("node", "echo ran > ran.txt");
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "node", "", "x");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(),
            "허용되지 않은 외부 에이전트 실행 파일입니다: node (허용: claude, codex, agy)");
}

TEST(RunAgentCLITest, AnIdWithAFolderPartIsRefused) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  const auto elsewhere = tavelund::test_support::TestHome() / "elsewhere";
  FakeAgentPath other(elsewhere);  // only to create the script; PATH is restored in order
  const auto claude = other.Add("claude", "echo should not run");
  // The last path element is claude, which IsPermittedAgentBinary accepts on its own. The separate
  // check for a separator in RunAgentCLI is what refuses this id.
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, claude.string(), "", "x");
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), HasSubstr("허용되지 않은 외부 에이전트 실행 파일입니다"));
}

TEST(RunAgentCLITest, AMissingAgentNamesTheLookupFailure) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // No agy script was added, so the id passes the name check and fails at the PATH lookup. The
  // text after the prefix comes from the lookup's own error.
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "agy", "", "x");
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(),
              ::testing::StartsWith("agy CLI가 시스템 PATH에 설치되어 있지 않습니다: exec: "));
}

TEST(RunAgentCLITest, FailureReportsTheTrimmedStandardError) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // The standard output of a failed run is dropped: partial does not appear in the message, and
  // the blanks around the standard error text are trimmed.
  bin.Add("codex", "echo partial; echo '  인증이 필요합니다  ' >&2; exit 2");
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "codex", "", "x");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "에이전트 실행 실패: 인증이 필요합니다");
}

TEST(RunAgentCLITest, FailureWithoutStandardErrorReportsTheRunError) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // With nothing on standard error, the message falls back to the run's own error.
  bin.Add("codex", "exit 3");
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "codex", "", "x");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "에이전트 실행 실패: exit status 3");
}

// Signal 0 delivers nothing and only tests whether the process can be signalled. A process that
// has ended but has not been reaped still counts as alive.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(RunAgentCLITest, AHangingAgentIsKilledAtTheLimitWithItsProcessGroup) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // Written in the project: the agent program may write nowhere else.
  const auto work = tavelund::test_support::TestHome() / "project";
  std::filesystem::create_directories(work);
  const auto pid_file = work / "child.pid";
  // The shell starts a background sleep, records its pid and waits for it. Ending only the shell
  // would leave that sleep running, so the recorded pid shows whether the whole group was ended.
  bin.Add("claude", "sleep 60 & echo $! > '" + pid_file.string() + "'\nwait");
  const auto start = std::chrono::steady_clock::now();
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "claude", work.string(), "x", 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), ::testing::StartsWith("에이전트 실행 실패: signal: "));
  // The bound lies far above the 300 ms limit, to tolerate slow machines, and far below the 60 s
  // sleep, so waiting for the child would fail.
  EXPECT_LT(took, 5s);
  core::Result<std::string> pid_text = core::ReadWholeFile(pid_file);
  ASSERT_TRUE(pid_text);
  const pid_t child = std::stoi(*pid_text);
  // The child may linger until it is reaped, so it is polled for up to about 2 seconds, 100 rounds
  // of 20 ms, before the check.
  for (int i = 0; i < 100 && ProcessAlive(child); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ProcessAlive(child)) << "the agent's own child outlived the limit";
}

TEST(RunAgentCLITest, AHangingAgentThatWroteToStandardErrorReportsIt) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // Standard error takes precedence over the run's error even when the time limit ended the run,
  // so the message holds the program's text and not the signal.
  bin.Add("agy", "echo 'thinking...' >&2\nexec sleep 60");
  core::Result<AgentReply> reply = RunAgentCLI(kBackground, "agy", "", "x", 300ms);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().message(), "에이전트 실행 실패: thinking...");
}

TEST(RunAgentCLITest, TheCallersContextEndsTheRunToo) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  bin.Add("claude", "exec sleep 60");
  // No time limit is passed to the run, so its own limit is the default 180 s. Only the caller's
  // 200 ms deadline can end it within the 5 s bound, which shows that the run's context derives
  // from the caller's.
  auto [ctx, cancel] = core::WithTimeout(kBackground, 200ms);
  const auto start = std::chrono::steady_clock::now();
  core::Result<AgentReply> reply = RunAgentCLI(ctx, "claude", "", "x");
  cancel();
  ASSERT_FALSE(reply);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(RunnerConstantsTest, LimitsAreNamed) {
  EXPECT_EQ(kLocalRunTimeLimit, 180s);
  EXPECT_EQ(kRemoteRequestTimeLimit, 30s);
}

TEST(NewRemoteDescriptorTest, IdFromTheHostWithPort) {
  core::Result<AgentDescriptor> agent =
      NewRemoteDescriptor("수업 도우미", "https://agent.school.tavelund.kr:8443/chat");
  ASSERT_TRUE(agent) << agent.error().message();
  EXPECT_EQ(agent->ID, "remote-agent-school-tavelund-kr:8443");
  EXPECT_EQ(agent->Name, "수업 도우미");
  EXPECT_EQ(agent->Type, "remote_https");
  EXPECT_EQ(agent->Executable, "https://agent.school.tavelund.kr:8443/chat");
  EXPECT_TRUE(agent->Installed);
  EXPECT_EQ(agent->Description, "원격 HTTPS 에이전트: agent.school.tavelund.kr:8443");

  // Without a port the id holds only the host, and the trailing slash of the URL does not reach
  // it.
  core::Result<AgentDescriptor> three = NewRemoteDescriptor("x", "https://a.b.run.app/");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->ID, "remote-a-b-run-app");
}

TEST(NewRemoteDescriptorTest, TheUrlPolicyErrorIsReturnedUnchanged) {
  core::Result<AgentDescriptor> plain = NewRemoteDescriptor("x", "http://agent.tavelund.kr/");
  ASSERT_FALSE(plain);
  // The whole message is compared, so a prefix added by NewRemoteDescriptor would fail here.
  // CallRemoteAgent does add one to the same kind of error.
  EXPECT_EQ(plain.error().message(), "보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: http)");
  core::Result<AgentDescriptor> loopback = NewRemoteDescriptor("x", "https://127.0.0.1:9000/");
  ASSERT_FALSE(loopback);
  EXPECT_THAT(loopback.error().message(), HasSubstr("루프백"));
}

TEST(CallRemoteAgentTest, AnEndpointOutsideThePolicyIsRefusedBeforeAnyRequest) {
  // The default options are enough, because the policy check returns before a client is chosen.
  // The expected text joins the prefix from CallRemoteAgent with the policy's own message.
  core::Result<AgentReply> reply =
      CallRemoteAgent(kBackground, "https://evil.example.com/agent", "prompt");
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(),
              ::testing::StartsWith("원격 에이전트 엔드포인트 거부: 허용되지 않은 아웃바운드 호스트입니다"));
}

}  // namespace
}  // namespace tavelund::agents
