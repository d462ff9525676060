/*
 * Turns a prompt into an answer from the built-in advisor, a registered remote agent or a local
 * CLI, and keeps both sides in the session history. SendMessage records the prompt, gets the
 * answer through AskAgent, has the first proposed command judged and audited, and returns it as a
 * proposal without running it. Running is a separate call, ApproveAndExecuteCommand, which judges
 * the command again and needs no earlier proposal. Remote agents are held in a map in memory;
 * `mu_` guards it, shared for lookup and listing, exclusive for registration.
 */
#include "agents/broker.h"

#include <fmt/format.h>

#include <chrono>
#include <mutex>

#include "core/paths.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "core/time.h"
#include "harness/audit_log.h"
#include "harness/command_policy.h"

namespace tavelund::agents {

namespace {

// Wall-clock time since the Unix epoch. It can step back when the system clock is set, so it does
// not prove an order.
std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "agent" at 1700000000000 ms gives "agent-1700000000000". The kind keeps a prompt and its answer
// apart when both fall in the same millisecond.
std::string MessageID(std::string_view kind) { return fmt::format("{}-{}", kind, NowMillis()); }

// The broker tests build the expected audit text with fmt's own bool output, so the spellings must
// stay the same as fmt's.
std::string_view Flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// The command in this text is not parsed back out: AskAgent lists it separately, so change both
// together. Braces in the slug or prompt are printed as they are, because both are format
// arguments.
std::string AdvisorReply(std::string_view slug, std::string_view prompt) {
  return fmt::format(
      "안녕하세요! 타벨룬드 교육 특화 AI 어드바이저입니다.\n"
      "선생님의 [{}] 프로젝트 개발 및 교육과정 연동(Oskaro 공식 SDK, edu-app-forge)을 지원합니다.\n"
      "\n"
      "요청 내용: {}\n"
      "\n"
      "프로젝트 빌드 검증을 진행하시려면 아래 명령어를 실행하세요:\n"
      "```bash\n"
      "pnpm build\n"
      "```",
      slug, prompt);
}

AgentBroker::AgentBroker(std::shared_ptr<SessionManager> sessions, BrokerOptions options)
    : session_mgr_(std::move(sessions)), options_(std::move(options)) {}

// Picks the runner by id and touches neither history nor audit log; both are left to SendMessage.
core::Result<AgentReply> AgentBroker::AskAgent(const core::Context& ctx, std::string_view slug,
                                               std::string_view agent_id,
                                               std::string_view prompt,
                                               std::string_view work_dir) {
  // Tested before the map, so a registered agent cannot take over the advisor's id.
  if (agent_id == kAdvisorID) {
    return AgentReply{.reply = AdvisorReply(slug, prompt), .commands = {"pnpm build"}};
  }
  // Copied out so that the lock is released before the remote call, which may take long; a
  // registration meanwhile neither waits for it nor changes the descriptor in use.
  std::optional<AgentDescriptor> remote;
  {
    std::shared_lock lock(mu_);
    auto found = custom_agents_.find(agent_id);
    if (found != custom_agents_.end()) remote = found->second;
  }
  if (remote && remote->Type == kTypeRemoteHTTPS) {
    return CallRemoteAgent(ctx, remote->Executable, prompt, options_.remote);
  }
  // Ids that match neither the advisor nor a remote agent end here, unknown ones included.
  return RunAgentCLI(ctx, agent_id, work_dir, prompt, options_.local_time_limit);
}

core::Partial<std::optional<ChatMessage>> AgentBroker::SendMessage(const core::Context& ctx,
                                                                   std::string_view slug,
                                                                   std::string_view agent_id,
                                                                   std::string_view prompt,
                                                                   std::string_view work_dir) {
  // Trimming serves this test alone; the prompt is stored and sent with its spaces.
  if (core::TrimSpace(prompt).empty()) {
    return core::Error::New("빈 프롬프트는 전송할 수 없습니다.");
  }
  (void)session_mgr_->AppendMessage(slug, {.ID = MessageID("user"),
                                           .Slug = std::string(slug),
                                           .Sender = "user",
                                           .Content = std::string(prompt)});

  // The prompt is recorded before the agent runs, so a failed run leaves the question in the
  // history, followed by the notice.
  core::Result<AgentReply> answer = AskAgent(ctx, slug, agent_id, prompt, work_dir);
  if (!answer) {
    ChatMessage notice{
        .ID = MessageID("err"),
        .Slug = std::string(slug),
        .Sender = "system",
        .Content = fmt::format("에이전트 실행 중 오류가 발생했습니다: {}", answer.error().message())};
    (void)session_mgr_->AppendMessage(slug, notice);
    return {std::move(notice), answer.error()};
  }

  ChatMessage reply{.ID = MessageID("agent"),
                    .Slug = std::string(slug),
                    .Sender = "agent",
                    .Content = std::move(answer->reply)};
  if (!answer->commands.empty()) {
    // A reference into `answer`; it stays valid because only the reply text was moved out above.
    const std::string& command = answer->commands.front();  // the others are dropped
    harness::CommandDecision decision = harness::EvaluateCommand(command);
    (void)harness::RecordAuditEvent(
        slug, "command_eval",
        fmt::format("cmd: {}, decision: allowed={} denied={} reqApproval={}", command,
                    Flag(decision.Allowed), Flag(decision.Denied), Flag(decision.RequiresApproval)),
        decision.Allowed, "agent");
    // The decision is moved last, after the audit entry has read it.
    reply.Proposal = CommandProposal{.Command = command, .Decision = std::move(decision)};
  }
  // Set before the append, so the stored line and the returned message carry the same time.
  reply.Timestamp = core::FormatRFC3339(std::chrono::system_clock::now());
  (void)session_mgr_->AppendMessage(slug, reply);
  return {std::move(reply)};
}

core::Partial<std::string> AgentBroker::ApproveAndExecuteCommand(const core::Context& ctx,
                                                                 std::string_view slug,
                                                                 std::string_view command,
                                                                 std::string_view work_dir,
                                                                 bool approved) {
  // Comes before the policy, so turning down a denied command gives the cancellation text and not
  // the policy error.
  if (!approved) {
    (void)harness::RecordAuditEvent(
        slug, "command_approval", fmt::format("사용자가 명령 실행을 거절했습니다: {}", command),
        false, "user");
    return {"사용자에 의해 명령 실행이 취소되었습니다."};
  }
  // Judged afresh, since the command is whatever the caller passes in. Approval satisfies
  // RequiresApproval but cannot lift Denied, and a denied command returns before the approval is
  // audited.
  const harness::CommandDecision decision = harness::EvaluateCommand(command);
  if (decision.Denied) {
    return core::Error::New(
        fmt::format("보안 정책상 거부된 명령은 승인할 수 없습니다: {}", decision.Reason));
  }
  (void)harness::RecordAuditEvent(
      slug, "command_approval", fmt::format("사용자가 명령 실행을 승인했습니다: {}", command), true,
      "user");

  // cmd.exe /c on Windows; here the POSIX shell, with a UTF-8 locale when none is set.
  core::Command run{.program = "/bin/sh",
                    .args = {"-c", std::string(command)},
                    .working_dir = std::filesystem::path(std::string(work_dir)),
                    .output = core::OutputMode::kCombined};
  // With no locale set, programs fall back to the C locale and may garble Korean text. LANG ranks
  // below the LC_ variables, so an LC_CTYPE that is set still wins.
  if (core::GetEnv("LC_ALL").empty() && core::GetEnv("LANG").empty()) {
    run.extra_env.push_back("LANG=C.UTF-8");
  }
  core::Partial<core::ProcessOutput> result = core::RunProcess(ctx, run);
  if (result.error) {
    return {result.value.combined,
            core::Errorf("명령 실행 실패: {} (출력: {})", result.error,
                                  result.value.combined)};
  }
  return {std::move(result.value.combined)};
}

core::Result<std::optional<std::vector<ChatMessage>>> AgentBroker::GetHistory(
    std::string_view slug) {
  return session_mgr_->LoadHistory(slug);
}

// Local agents come first, then remote ones in the order of their ids, as the map is sorted. The
// advisor is in neither group.
std::vector<AgentDescriptor> AgentBroker::ListAvailableAgents() const {
  std::shared_lock lock(mu_);
  std::vector<AgentDescriptor> agents = DetectInstalledCLIs();
  for (const auto& [id, descriptor] : custom_agents_) agents.push_back(descriptor);
  return agents;
}

core::Result<AgentDescriptor> AgentBroker::RegisterRemoteAgent(std::string_view name,
                                                               std::string_view endpoint) {
  // Built before the lock is taken; a refused name or endpoint leaves the map as it was.
  core::Result<AgentDescriptor> descriptor = NewRemoteDescriptor(name, endpoint);
  if (!descriptor) return descriptor;
  std::unique_lock lock(mu_);
  // Assignment, not insertion: registering the same id again replaces the descriptor, which is how
  // an agent gets a new name.
  custom_agents_[descriptor->ID] = *descriptor;
  return descriptor;
}

}  // namespace tavelund::agents
