/*
 * Drives the agent module through Invoke with raw JSON, so that payload decoding, the handlers,
 * the broker and reply writing are checked together. The fixture builds a module over a project
 * registry in the test home, and the tests read session files there to see what was stored.
 * Command-line agents are replaced by small shell scripts, many of which print their working
 * folder, which shows where the module ran them. The last tests go through a kernel registry and
 * through a failing NewModule.
 */
#include "modules/agent/agent_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agents/testing/fake_agents.h"
#include "core/files.h"
#include "kernel/registry.h"
#include "support/temp_home.h"

namespace tavelund::modules::agent {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using agents::fakes::FakeAgentPath;
using namespace std::chrono_literals;

const core::Context kBackground = core::Context::Background();

std::filesystem::path Home() { return tavelund::test_support::TestHome(); }

class AgentModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback accepts whatever it is given and does nothing, so creating a project here
    // depends on the registry alone.
    projects_ = std::make_shared<workspace::ProjectRegistry>(
        Home() / "projects.json", Home() / "TavelundProjects",
        [](const std::string&, const std::string&, const std::string&, const std::string&) {
          return core::Error();
        });
    // sessions_dir is left empty, so the default folder is used; History reads it back under the
    // test home. The two-second limit keeps a hanging fake agent from stalling the run.
    auto created = NewModule({.projects = projects_, .broker = {.local_time_limit = 2s}});
    ASSERT_TRUE(created) << created.error().message();
    module_ = *created;
  }

  core::Partial<std::string> Call(std::string_view operation, std::string_view payload) {
    return module_->Invoke(kBackground, operation, payload);
  }

  // A missing or unreadable file gives an empty string, so a test that expects text in it fails on
  // its matcher and not here.
  std::string History(std::string_view name) {
    auto text = core::ReadWholeFile(Home() / "TavelundEditor" / "sessions" / (std::string(name) + ".jsonl"));
    return text ? *text : std::string();
  }

  std::shared_ptr<workspace::ProjectRegistry> projects_;
  std::shared_ptr<Module> module_;
};

TEST_F(AgentModuleTest, ManifestAndCapabilities) {
  const kernel::ModuleManifest manifest = module_->Manifest();
  EXPECT_FALSE(kernel::ValidateManifest(manifest));
  // Compares the whole text, so key order counts as well as values: reordering rows in the
  // operation table breaks this test.
  EXPECT_EQ(json::Write(manifest),
            R"({"id":"agent","displayName":"외부 에이전트 대화 및 브로커","category":"ai",)"
            R"("description":"로컬 CLI(Claude, Codex, AGY) 및 원격 HTTPS 에이전트와의 안전한 프로젝트 대화 지원",)"
            R"("capabilities":["agent:chat","agent:manage"],)"
            R"("operations":["listAgents","sendMessage","getHistory","approveCommand","registerRemoteAgent"],)"
            R"("minLauncherVersion":"0.1.0","states":["ready"],"icon":"fi fi-rr-comment-alt","order":2})");
  EXPECT_TRUE(module_->CheckCapability("agent:chat"));
  EXPECT_TRUE(module_->CheckCapability("agent:manage"));
  EXPECT_FALSE(module_->CheckCapability("agent:admin"));
  EXPECT_FALSE(module_->CheckCapability(""));
  EXPECT_FALSE(module_->Init(kBackground));
}

TEST_F(AgentModuleTest, TheAdvisorsReplyAndContentAreEqualWithOneProposal) {
  // The unknown key "x" is there to show that extra keys do not make a request fail.
  auto result = Call("sendMessage", R"({"slug":"quiz","agentId":"tavelund-ai","prompt":"빌드","x":1})");
  ASSERT_FALSE(result.error) << result.error.message();
  json::Value parsed = *json::Parse(result.value);
  // Members are checked by position, because the reply has to keep the key order content, id,
  // proposals, reply.
  ASSERT_EQ(parsed.members.size(), 4u);
  EXPECT_EQ(parsed.members[0].key, "content");
  EXPECT_EQ(parsed.members[1].key, "id");
  EXPECT_EQ(parsed.members[2].key, "proposals");
  EXPECT_EQ(parsed.members[3].key, "reply");
  EXPECT_EQ(parsed.members[0].value.text, parsed.members[3].value.text);
  EXPECT_THAT(parsed.members[1].value.text, StartsWith("agent-"));
  ASSERT_EQ(parsed.members[2].value.items.size(), 1u);
  EXPECT_THAT(result.value, HasSubstr(R"("proposals":[{"command":"pnpm build","decision":{"allowed":)"));
}

TEST_F(AgentModuleTest, WithoutASlugTheTerminalSessionIsUsedInTheProcessFolder) {
  FakeAgentPath bin(Home() / "bin");
  // The script prints its working folder, so the content of the reply is the folder the agent was
  // started in, followed by a newline.
  bin.Add("claude", "pwd");
  auto result = Call("sendMessage", R"({"agentId":"claude","prompt":"where?"})");
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_THAT(result.value, HasSubstr(R"("content":")" + std::filesystem::current_path().string() + R"(\n")"));
  // A plain reply has no proposal, and the empty optional shows up as null and not as an empty
  // list.
  EXPECT_THAT(result.value, HasSubstr(R"("proposals":null)"));
  EXPECT_THAT(History("terminal-session"), HasSubstr(R"("slug":"terminal-session")"));
}

TEST_F(AgentModuleTest, ARegisteredProjectRunsTheAgentInItsFolder) {
  auto project = projects_->CreateProject("퀴즈", "quiz", "blank");
  ASSERT_TRUE(project) << project.error().message();
  FakeAgentPath bin(Home() / "bin");
  bin.Add("codex", "pwd");
  // The spaces around the slug are deliberate: they must be trimmed before the registry lookup,
  // and the history must land under "quiz".
  auto result = Call("sendMessage", R"({"slug":" quiz ","agentId":"codex","prompt":"where?"})");
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_THAT(result.value, HasSubstr(R"("content":")" + project->Path + R"(\n")"));
  EXPECT_THAT(History("quiz"), HasSubstr(R"("slug":"quiz")"));
}

TEST_F(AgentModuleTest, AnUnregisteredSlugStillChatsInTheProcessFolder) {
  FakeAgentPath bin(Home() / "bin");
  bin.Add("codex", "pwd");
  auto result = Call("sendMessage", R"({"slug":"ghost","agentId":"codex","prompt":"where?"})");
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_THAT(result.value, HasSubstr(std::filesystem::current_path().string()));
  const std::string history = History("ghost");
  // The session file holds one line per message, so two newlines mean the prompt and the reply
  // were both stored.
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2);
}

TEST_F(AgentModuleTest, AnEmptyOrBrokenPayloadIsRefused) {
  // Covers no text, only spaces, text that is not JSON, and valid JSON of the wrong shape. Each
  // must fail while decoding, before a handler runs, hence the shared prefix and the empty value.
  for (std::string_view payload : {"", "   ", "not json", "[1]"}) {
    auto result = Call("sendMessage", payload);
    ASSERT_TRUE(result.error) << payload;
    EXPECT_THAT(result.error.message(), StartsWith("잘못된 요청 형식: ")) << payload;
    EXPECT_EQ(result.value, "");
  }
}

TEST_F(AgentModuleTest, ABlankPromptGivesTheErrorAlone) {
  // The broker returns no message for a blank prompt, so SendMessage takes its early return and no
  // JSON is written beside the error.
  auto result = Call("sendMessage", R"({"slug":"quiz","agentId":"tavelund-ai","prompt":"  "})");
  EXPECT_EQ(result.error.message(), "빈 프롬프트는 전송할 수 없습니다.");
  EXPECT_EQ(result.value, "");
}

TEST_F(AgentModuleTest, AFailingAgentAnswersTheSystemNoticeAndTheError) {
  FakeAgentPath bin(Home() / "bin");
  // What the script writes to stderr becomes the reason in the error, and exit code 1 marks the
  // run as failed.
  bin.Add("agy", "echo broken >&2; exit 1");
  auto result = Call("sendMessage", R"({"slug":"quiz","agentId":"agy","prompt":"hi"})");
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error.message(), "에이전트 실행 실패: broken");
  // Value and error arrive together here: the panel can show the notice as a chat message while
  // the caller still sees the failure.
  EXPECT_THAT(result.value, HasSubstr(R"("content":"에이전트 실행 중 오류가 발생했습니다: 에이전트 실행 실패: broken")"));
  EXPECT_THAT(result.value, HasSubstr(R"("id":"err-)"));
}

TEST_F(AgentModuleTest, RefusingAnswersTheCancellationText) {
  // A refusal is a normal answer, not a failure, so both the error and the flag in the reply stay
  // clear.
  auto result = Call("approveCommand", R"({"slug":"quiz","command":"pnpm build","approved":false})");
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.value, R"({"error":false,"output":"사용자에 의해 명령 실행이 취소되었습니다."})");
}

TEST_F(AgentModuleTest, ADeniedCommandIsNotRunEvenWhenApproved) {
  // Approval does not override the policy: the command is turned down with approved set to true,
  // and the reply carries the flag with empty output.
  auto result = Call("approveCommand", R"({"slug":"quiz","command":"rm -rf / --no-preserve-root","approved":true})");
  ASSERT_TRUE(result.error);
  EXPECT_THAT(result.error.message(), StartsWith("보안 정책상 거부된 명령은 승인할 수 없습니다: "));
  EXPECT_EQ(result.value, R"({"error":true,"output":""})");
}

TEST_F(AgentModuleTest, AnApprovedCommandRunsInTheProjectFolder) {
  auto project = projects_->CreateProject("퀴즈", "quiz", "blank");
  ASSERT_TRUE(project);
  // Two commands joined by && show that the text goes through a shell; the second prints the
  // folder, which must be the project's path.
  auto result = Call("approveCommand", R"({"slug":"quiz","command":"echo 안녕하세요 && pwd","approved":true})");
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_EQ(result.value, R"({"error":false,"output":"안녕하세요\n)" + project->Path + R"(\n"})");
}

TEST_F(AgentModuleTest, HistoryOfANewConversationIsAnEmptyList) {
  // A conversation without a session file reads as an empty list and not as an error.
  auto result = Call("getHistory", R"({"slug":"never-used"})");
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.value, "[]");
  ASSERT_FALSE(Call("sendMessage", R"({"slug":"quiz","agentId":"tavelund-ai","prompt":"a"})").error);
  auto history = Call("getHistory", R"({"slug":"quiz"})");
  ASSERT_FALSE(history.error);
  // The history is in order of sending, so the teacher's own message comes first, with an id
  // starting with "user-".
  EXPECT_THAT(history.value, StartsWith(R"([{"id":"user-)"));
}

TEST_F(AgentModuleTest, RegistersRemoteAgentsAndListsThem) {
  // A plain http endpoint is refused, and the empty optional is written as null beside the error.
  auto refused = Call("registerRemoteAgent", R"({"name":"x","endpoint":"http://agent.tavelund.kr"})");
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.value, "null");
  auto registered = Call("registerRemoteAgent", R"({"name":"학교","endpoint":"https://agent.tavelund.kr/chat"})");
  ASSERT_FALSE(registered.error) << registered.error.message();
  // The id is "remote-" plus the host with its dots turned into hyphens. The path stays in
  // executable but appears in neither the id nor the description.
  EXPECT_EQ(registered.value,
            R"({"id":"remote-agent-tavelund-kr","name":"학교","type":"remote_https",)"
            R"("executable":"https://agent.tavelund.kr/chat","installed":true,)"
            R"("description":"원격 HTTPS 에이전트: agent.tavelund.kr"})");
  // listAgents is an Unread row, so text that is not JSON must not make it fail.
  auto listed = Call("listAgents", "this payload is not read");
  ASSERT_FALSE(listed.error);
  EXPECT_THAT(listed.value, StartsWith(R"([{"id":"claude",)"));
  EXPECT_THAT(listed.value, HasSubstr(R"("id":"remote-agent-tavelund-kr")"));
}

TEST_F(AgentModuleTest, UnknownOperationsAreNamed) {
  auto result = Call("deleteEverything", "{}");
  EXPECT_EQ(result.error.message(), "모르는 agent 동작: deleteEverything");
}

TEST_F(AgentModuleTest, TheKernelDispatchesToIt) {
  // A registry of its own keeps the test away from the process-wide kernel that Register uses.
  kernel::ModuleRegistry registry;
  ASSERT_FALSE(registry.Register(module_));
  auto result = registry.Invoke(kBackground, "agent", "getHistory", R"({"slug":"x"})");
  ASSERT_FALSE(result.error) << result.error.message();
  EXPECT_EQ(result.value, "[]");
}

TEST(NewModuleTest, FailsWhenTheSessionsFolderCannotBeMade) {
  // A plain file stands where the data folder should be, so no sessions folder can be made beneath
  // it and NewModule has to return the error.
  const auto blocker = Home() / "blocker";
  ASSERT_FALSE(core::WriteWholeFile(blocker, "a file, not a folder"));
  ::setenv("LOCALAPPDATA", blocker.c_str(), 1);
  auto created = NewModule();
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace tavelund::modules::agent
