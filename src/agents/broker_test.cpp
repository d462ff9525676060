/*
 * Drives a real AgentBroker in a test home folder and checks both what it returns and what it
 * leaves on disk. The fixture makes a fresh session manager and broker for each test; History and
 * AuditEvents read the log files directly, so these checks do not lean on the broker's own
 * reading. Local agents are small shell scripts under the names of known CLIs. Approved commands
 * go to a real shell, so marker files, a FIFO and process ids serve as evidence of what ran.
 */
#include "agents/broker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agents/testing/fake_agents.h"
#include "core/files.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "builder/shell_runner.h"
#include "harness/audit_log.h"
#include "harness/log_file.h"
#include "harness/refuse_nul.h"
#include "harness/secret_scanner.h"
#include "support/process_probe.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::agents {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
using fakes::FakeAgentPath;

const core::Context kBackground = core::Context::Background();

std::filesystem::path SessionsDir() { return tavelund::test_support::TestHome() / "sessions"; }

// A file that is missing or cannot be read gives "", so an absent log equals an empty one; tests
// that must tell the two apart ask the file system.
std::string ReadFile(const std::filesystem::path& path) {
  core::Result<std::string> text = core::ReadWholeFile(path);
  return text ? *text : std::string();
}

// A final newline adds no empty line: "a\nb\n" gives "a" and "b", with start moving 0, 2, 4 and
// stopping at the size. An empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline runs to the end of the text; start then lands past the size
    // and the loop ends.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Lines that do not parse are left out, so a damaged entry shows up as a wrong count in the tests.
std::vector<harness::AuditEvent> AuditEvents(std::string_view slug) {
  core::Result<std::filesystem::path> dir = harness::GetAuditLogDir();
  std::vector<harness::AuditEvent> events;
  if (!dir) return events;
  // Dereferenced without a check: `slug` must be one that LogFileName accepts.
  const std::string file = *harness::LogFileName(slug, harness::kGlobalAuditLog);
  for (const std::string& line : Lines(ReadFile(*dir / file))) {
    harness::AuditEvent event;
    // json::Read returns an error, so `!` means the line was read.
    if (!json::Read(line, event)) events.push_back(event);
  }
  return events;
}

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(SessionsDir());
    sessions_ = std::make_shared<SessionManager>(SessionsDir());
    // Half a second keeps the hanging-agent test short, yet leaves a small script time to answer.
    // The limit for approved commands stays at its default.
    broker_ = std::make_unique<AgentBroker>(sessions_, BrokerOptions{.local_time_limit = 500ms});
  }
  std::string History(std::string_view slug) {
    return ReadFile(SessionsDir() / *harness::LogFileName(slug, kDefaultConversationFile));
  }

  std::shared_ptr<SessionManager> sessions_;
  std::unique_ptr<AgentBroker> broker_;
};

TEST_F(BrokerTest, ABlankPromptIsRefusedAndRecordsNothing) {
  auto result = broker_->SendMessage(kBackground, "quiz", "tavelund-ai", " \t\n ", "");
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error.message(), "빈 프롬프트는 전송할 수 없습니다.");
  EXPECT_FALSE(result.value.has_value());
  // Asks for the file itself, because History() would also give "" for a file that was created and
  // left empty.
  EXPECT_FALSE(std::filesystem::exists(SessionsDir() / "quiz.jsonl"));
  EXPECT_TRUE(AuditEvents("quiz").empty());
}

TEST_F(BrokerTest, TheAdvisorAnswersWithTwoLinesAndOneAuditEvent) {
  auto result = broker_->SendMessage(kBackground, "quiz", "tavelund-ai", "퀴즈 앱", "");
  ASSERT_FALSE(result.error) << result.error.message();
  ASSERT_TRUE(result.value);
  const ChatMessage& reply = *result.value;
  EXPECT_THAT(reply.ID, ::testing::StartsWith("agent-"));
  EXPECT_EQ(reply.Sender, "agent");
  EXPECT_EQ(reply.Slug, "quiz");
  EXPECT_EQ(reply.Content,
            "안녕하세요! 타벨룬드 교육 특화 AI 어드바이저입니다.\n선생님의 [quiz] 프로젝트 개발 및 "
            "교육과정 연동(Oskaro 공식 SDK, edu-app-forge)을 지원합니다.\n\n요청 내용: 퀴즈 앱\n\n"
            "프로젝트 빌드 검증을 진행하시려면 아래 명령어를 실행하세요:\n```bash\npnpm build\n```");
  ASSERT_TRUE(reply.Proposal);
  EXPECT_EQ(reply.Proposal->Command, "pnpm build");
  EXPECT_EQ(reply.Proposal->Decision.Command, "pnpm build");
  // Unset means nobody has decided yet, which is different from false.
  EXPECT_FALSE(reply.Proposal->Approved.has_value());
  // Taken from the policy itself, so this test keeps holding if the policy's view of the command
  // changes.
  harness::CommandDecision expected = harness::EvaluateCommand("pnpm build");
  EXPECT_EQ(reply.Proposal->Decision.Allowed, expected.Allowed);

  const std::vector<std::string> lines = Lines(History("quiz"));
  ASSERT_EQ(lines.size(), 2u);
  // Matches sender and content as neighbours, so it also fixes the order of these two fields in
  // the stored line.
  EXPECT_THAT(lines[0], HasSubstr(R"("sender":"user","content":"퀴즈 앱")"));
  EXPECT_THAT(lines[1], HasSubstr(R"("sender":"agent")"));
  EXPECT_THAT(lines[1], HasSubstr(R"("proposal":{"command":"pnpm build","decision":{)"));

  const auto events = AuditEvents("quiz");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].EventType, "command_eval");
  EXPECT_EQ(events[0].Actor, "agent");
  EXPECT_EQ(events[0].Allowed, expected.Allowed);
  EXPECT_EQ(events[0].Detail,
            fmt::format("cmd: pnpm build, decision: allowed={} denied={} reqApproval={}",
                        expected.Allowed, expected.Denied, expected.RequiresApproval));
}

TEST_F(BrokerTest, ThreeProposedCommandsGiveOneProposal) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // The raw string hands \n to the shell as two characters, and printf makes the line breaks. The
  // reply then has a fenced block with three commands.
  bin.Add("codex", R"(printf 'Plan:\n```sh\nnpm install\nnpm test\nrm -rf /\n```\n')");
  auto result = broker_->SendMessage(kBackground, "quiz", "codex", "테스트", "");
  ASSERT_FALSE(result.error) << result.error.message();
  ASSERT_TRUE(result.value && result.value->Proposal);
  EXPECT_EQ(result.value->Proposal->Command, "npm install");
  // One event, not three: the commands after the first are neither proposed nor judged.
  EXPECT_EQ(AuditEvents("quiz").size(), 1u);
}

TEST_F(BrokerTest, AReplyWithoutCommandsHasNoProposalKey) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  bin.Add("claude", "echo 'just words'");
  auto result = broker_->SendMessage(kBackground, "quiz", "claude", "hi", "");
  ASSERT_FALSE(result.error);
  ASSERT_TRUE(result.value);
  EXPECT_FALSE(result.value->Proposal);
  // The newline from echo is still there, so the reply is not trimmed.
  EXPECT_EQ(result.value->Content, "just words\n");
  // The key must be absent altogether; a null value would fail too.
  EXPECT_THAT(History("quiz"), Not(HasSubstr("proposal")));
  EXPECT_TRUE(AuditEvents("quiz").empty());
}

TEST_F(BrokerTest, AFailingAgentBecomesASystemMessageAndTheError) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  bin.Add("claude", "echo 'not logged in' >&2; exit 1");
  auto result = broker_->SendMessage(kBackground, "quiz", "claude", "hi", "");
  ASSERT_TRUE(result.error);
  // What the script wrote to stderr becomes the error text, here without its final newline.
  EXPECT_EQ(result.error.message(), "에이전트 실행 실패: not logged in");
  ASSERT_TRUE(result.value);
  EXPECT_THAT(result.value->ID, ::testing::StartsWith("err-"));
  EXPECT_EQ(result.value->Sender, "system");
  EXPECT_EQ(result.value->Content,
            "에이전트 실행 중 오류가 발생했습니다: 에이전트 실행 실패: not logged in");
  const std::vector<std::string> lines = Lines(History("quiz"));
  // The prompt and the notice: the question is kept although the agent failed.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr(R"("sender":"system")"));
}

TEST_F(BrokerTest, AHangingAgentIsEndedAtTheBrokersLimit) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // exec puts sleep in the shell's place, so there is one process to end and no child left behind.
  bin.Add("agy", "exec sleep 60");
  const auto start = std::chrono::steady_clock::now();
  auto result = broker_->SendMessage(kBackground, "quiz", "agy", "hi", "");
  // Ten times the 500 ms limit, to allow for a slow machine, and still far below the 60 s the
  // script would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error.message(), ::testing::StartsWith("에이전트 실행 실패: signal: "));
}

TEST_F(BrokerTest, ASecretInThePromptNeverReachesTheHistoryInClear) {
  const std::string key = "sk-" + std::string("ant-") + "abcdefghijklmnopqrstuvwx0123";
  auto result = broker_->SendMessage(kBackground, "quiz", "tavelund-ai", "키: " + key, "");
  ASSERT_FALSE(result.error);
  const std::string history = History("quiz");
  EXPECT_THAT(history, Not(HasSubstr(key)));
  // The secret is replaced by a marker with its masked form, so a reader of the history can see
  // that something was removed.
  EXPECT_THAT(history, HasSubstr("[비밀 감지: " + harness::MaskSecret(key) + "]"));
}

TEST_F(BrokerTest, ASlugWithAFolderPartKeepsItsHistoryUnderItsLastElement) {
  auto result = broker_->SendMessage(kBackground, "classes/quiz", "tavelund-ai", "hi", "");
  ASSERT_FALSE(result.error);
  EXPECT_EQ(Lines(History("quiz")).size(), 2u);
  // Reading by the bare name finds what was stored under "classes/quiz": slugs with the same last
  // element share one history.
  auto history = broker_->GetHistory("quiz");
  ASSERT_TRUE(history && history->has_value());
  EXPECT_EQ((*history)->size(), 2u);
}

TEST_F(BrokerTest, RefusingWritesTheRefusalAuditAndRunsNothing) {
  // The command would create this file, so its absence shows that nothing ran.
  const auto marker = tavelund::test_support::TestHome() / "ran";
  const std::string command = "echo x > " + marker.string();
  auto result = broker_->ApproveAndExecuteCommand(kBackground, "quiz", command, "", false);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.value, "사용자에 의해 명령 실행이 취소되었습니다.");
  EXPECT_FALSE(std::filesystem::exists(marker));
  const auto events = AuditEvents("quiz");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].EventType, "command_approval");
  EXPECT_FALSE(events[0].Allowed);
  EXPECT_EQ(events[0].Actor, "user");
  EXPECT_EQ(events[0].Detail, "사용자가 명령 실행을 거절했습니다: " + command);
  EXPECT_EQ(History("quiz"), "");  // approvals are not part of the conversation
}

TEST_F(BrokerTest, ADeniedCommandCannotBeApproved) {
  const std::string command = "shutdown -h now";
  harness::CommandDecision decision = harness::EvaluateCommand(command);
  // Must stay ahead of the call below. That call approves the command, so if the policy let it
  // through, the machine running the test would be told to shut down.
  ASSERT_TRUE(decision.Denied);
  auto result = broker_->ApproveAndExecuteCommand(kBackground, "quiz", command, "", true);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error.message(),
            "보안 정책상 거부된 명령은 승인할 수 없습니다: " + decision.Reason);
  EXPECT_EQ(result.value, "");
  // A denied command leaves no approval entry, even though the caller said yes.
  EXPECT_TRUE(AuditEvents("quiz").empty());
}

TEST_F(BrokerTest, AnApprovedCommandRunsInTheProjectFolder) {
  const auto project = tavelund::test_support::TestHome() / "project";
  std::filesystem::create_directories(project);
  // pwd reports the folder the command really ran in, and the Korean text shows that UTF-8 passes
  // through the shell and the capture unchanged.
  auto result =
      broker_->ApproveAndExecuteCommand(kBackground, "quiz", "echo 안녕하세요; pwd", project.string(), true);
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_EQ(result.value, "안녕하세요\n" + project.string() + "\n");
  const auto events = AuditEvents("quiz");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].Allowed);
  EXPECT_EQ(events[0].Detail, "사용자가 명령 실행을 승인했습니다: echo 안녕하세요; pwd");
}

TEST_F(BrokerTest, AFailingApprovedCommandAnswersItsOutputAndTheError) {
  auto result = broker_->ApproveAndExecuteCommand(kBackground, "quiz",
                                                  "echo partial; echo oops >&2; exit 4", "", true);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.value, "partial\noops\n");
  // The error repeats the whole output, final newline included, so the closing bracket stands on a
  // line of its own.
  EXPECT_EQ(result.error.message(), "명령 실행 실패: exit status 4 (출력: partial\noops\n)");
}

TEST_F(BrokerTest, ListsLocalAgentsThenRegisteredRemoteOnes) {
  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  auto before = broker_->ListAvailableAgents();
  // Three are expected although no script was added to `bin`: the known local agents are listed
  // without one.
  EXPECT_EQ(before.size(), 3u);
  auto registered = broker_->RegisterRemoteAgent("학교 에이전트", "https://agent.tavelund.kr/chat");
  ASSERT_TRUE(registered) << registered.error().message();
  auto again = broker_->RegisterRemoteAgent("새 이름", "https://agent.tavelund.kr/chat");
  ASSERT_TRUE(again);
  auto after = broker_->ListAvailableAgents();
  // Three local agents and one remote: the second registration has the same endpoint and so the
  // same id, and replaces the first.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[3].ID, "remote-agent-tavelund-kr");
  EXPECT_EQ(after[3].Name, "새 이름");
  for (const auto& agent : after) EXPECT_NE(agent.ID, "tavelund-ai");
}

TEST_F(BrokerTest, ARemoteAgentOutsideThePolicyCannotBeRegistered) {
  // A loopback address is outside the policy for remote agents, even over HTTPS.
  auto refused = broker_->RegisterRemoteAgent("x", "https://127.0.0.1/chat");
  ASSERT_FALSE(refused);
  EXPECT_EQ(broker_->ListAvailableAgents().size(), 3u);
}

TEST_F(BrokerTest, AnApprovedFloodIsCappedLikeATerminalCommand) {
  // Three Korean letters of three bytes and a newline make 10 bytes a line, so 20000000 bytes are
  // exactly 2000000 lines and head does not cut a character in half.
  auto result = broker_->ApproveAndExecuteCommand(
      kBackground, "quiz", "yes 가나다 | head -c 20000000; echo end", "", true);
  // A failure message contains the output too; only its first 200 bytes are printed.
  ASSERT_FALSE(result.error) << result.error.message().substr(0, 200);
  // The extra 200 bytes leave room for the notice that marks the gap.
  EXPECT_LE(result.value.size(), builder::kMaxCapturedOutput + 200);
  EXPECT_THAT(result.value, HasSubstr("출력이 너무 길어 중간 부분을 생략했습니다"));
  EXPECT_THAT(result.value, ::testing::EndsWith("end\n"));
}

TEST_F(BrokerTest, AnApprovedCommandEndsAtItsTimeLimitWithItsWholeTree) {
  AgentBroker broker(sessions_, BrokerOptions{.command_time_limit = 300ms});
  // The shell starts a child, prints the child's process id and waits, so two processes are alive
  // when the limit is due.
  auto result =
      broker.ApproveAndExecuteCommand(kBackground, "quiz", "sleep 30 & echo $!; wait", "", true);
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error.message(), ::testing::StartsWith("명령 실행 실패: signal: terminated"));
  // The output is the id and a newline; stoi stops at the newline.
  const pid_t child = std::stoi(result.value);
  EXPECT_TRUE(test_support::AwaitProcessEnd(child)) << "the shell's child survived the limit";
}

TEST_F(BrokerTest, AnApprovedCommandEndsWithTheCallersContext) {
  // The command says it has started through a FIFO; the test cancels only after reading that.
  // In the project folder: an approved command may write nowhere else.
  const auto work = tavelund::test_support::TestHome() / "project";
  ASSERT_TRUE(std::filesystem::create_directories(work));
  const auto fifo = work / "started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto [ctx, cancel] = core::WithCancel(kBackground);
  // Written by the thread and read here after join(), so it needs no lock.
  core::Partial<std::string> result;
  // `ctx = ctx` gives the thread its own copy of the context; the rest is captured by reference
  // and has to outlive the join.
  std::thread approve([&, ctx = ctx] {
    result = broker_->ApproveAndExecuteCommand(ctx, "quiz",
                                               "echo go > '" + fifo.string() + "'; exec sleep 30",
                                               work.string(), true);
  });
  const int fd = ::open(fifo.c_str(), O_RDONLY);  // blocks until the command opens it
  ASSERT_GE(fd, 0);
  char buffer[8];
  // More than zero bytes means the line has arrived, so the cancellation falls on a running
  // command and not on one still starting.
  EXPECT_GT(::read(fd, buffer, sizeof buffer), 0);
  ::close(fd);
  cancel();
  approve.join();
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error.message(), ::testing::StartsWith("명령 실행 실패: signal: terminated"));
}

TEST_F(BrokerTest, ANulIsRefusedBeforeAnythingRunsOrIsRecorded) {
  const auto project = tavelund::test_support::TestHome() / "project";
  // The folder to be lost if a command were cut at its NUL: "rm -rf build" would remove it.
  std::filesystem::create_directories(project / "build" / "cache");
  struct Case {
    std::string command;
    std::string work_dir;
  };
  // Lengths are given because a plain literal would end at its first NUL. The first is 12
  // characters, the NUL and 6 more: 19.
  const Case cases[] = {
      {std::string("rm -rf build\0/cache", 19), project.string()},
      {"rm -rf build", project.string() + std::string("\0/elsewhere", 11)},
  };
  for (const Case& c : cases) {
    auto result =
        broker_->ApproveAndExecuteCommand(kBackground, "quiz", c.command, c.work_dir, true);
    EXPECT_THAT(result.error, test_support::IsError(harness::ErrNulInInput)) << result.error.message();
    EXPECT_EQ(result.value, "");
  }
  EXPECT_TRUE(std::filesystem::exists(project / "build" / "cache"));
  EXPECT_TRUE(AuditEvents("quiz").empty()) << "nothing was approved";

  const std::string nul_slug("quiz\0x", 6);
  auto approve = broker_->ApproveAndExecuteCommand(kBackground, nul_slug, "echo hi", "", true);
  EXPECT_THAT(approve.error, test_support::IsError(harness::ErrNulInInput));
  auto sent = broker_->SendMessage(kBackground, nul_slug, "tavelund-ai", "안녕", "");
  EXPECT_THAT(sent.error, test_support::IsError(harness::ErrNulInInput));
  EXPECT_FALSE(sent.value.has_value());
  // A slug cut at its NUL would have written to this very file.
  EXPECT_FALSE(std::filesystem::exists(SessionsDir() / "quiz.jsonl"));

  FakeAgentPath bin(tavelund::test_support::TestHome() / "bin");
  // Writes into the folder it is started in. A folder name cut at its NUL would be `project`,
  // where the last check looks for the file.
  bin.Add("claude", "echo ran > ran.txt");
  auto agent = broker_->SendMessage(kBackground, "quiz", std::string("claude\0x", 8), "안녕", "");
  EXPECT_THAT(agent.error, test_support::IsError(harness::ErrNulInInput)) << agent.error.message();
  auto folder = broker_->SendMessage(kBackground, "quiz", "claude", "안녕",
                                     project.string() + std::string("\0/x", 3));
  EXPECT_THAT(folder.error, test_support::IsError(harness::ErrNulInInput)) << folder.error.message();
  EXPECT_FALSE(std::filesystem::exists(project / "ran.txt"));
}

TEST_F(BrokerTest, AuditLinesNeverHoldADetectedSecretInClear) {
  const std::string key = "sk-" + std::string("ant-") + "abcdefghijklmnopqrstuvwx0123";
  (void)broker_->ApproveAndExecuteCommand(kBackground, "quiz", "echo " + key, "", true);
  (void)broker_->ApproveAndExecuteCommand(kBackground, "quiz", "echo " + key, "", false);
  core::Result<std::filesystem::path> dir = harness::GetAuditLogDir();
  ASSERT_TRUE(dir);
  // Reads the raw file, so a key left in a line that AuditEvents skips would be found as well.
  EXPECT_THAT(ReadFile(*dir / "quiz.jsonl"), Not(HasSubstr(key)));
  const auto events = AuditEvents("quiz");
  // One entry for the approval and one for the refusal, in the order of the calls; both paths must
  // mask.
  ASSERT_EQ(events.size(), 2u);
  const std::string masked = harness::MaskSecret(key);
  // The key is masked where it stood, and the marker is added at the end of the text.
  EXPECT_EQ(events[0].Detail, "사용자가 명령 실행을 승인했습니다: echo " + masked +
                                  " [비밀 감지: " + masked + "]");
  EXPECT_EQ(events[1].Detail, "사용자가 명령 실행을 거절했습니다: echo " + masked +
                                  " [비밀 감지: " + masked + "]");
}

}  // namespace
}  // namespace tavelund::agents
