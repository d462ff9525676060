/*
 * Answers the chat operations by handing them to the agent broker and reshaping its results into
 * the module's own reply records. Invoke picks a row of the operation table, which decodes the
 * payload and runs the matching handler on this object. Sending and approving first resolve the
 * slug into a conversation name and working folder, while history takes the slug as it comes.
 * NewModule wires sessions, broker and project registry together, and Register puts the finished
 * module on the kernel.
 */
#include "modules/agent/agent_module.h"

#include "builder/shell_runner.h"
#include "core/json.h"
#include "core/log.h"
#include "core/strings.h"
#include "kernel/registry.h"
#include "platform/sandbox.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::agent {

Module::Module(std::shared_ptr<agents::AgentBroker> broker,
               std::shared_ptr<const workspace::ProjectRegistry> projects)
    : broker_(std::move(broker)), projects_(std::move(projects)) {}

kernel::ModuleManifest Module::Manifest() const {
  return {.ID = "agent",
          .DisplayName = "외부 에이전트 대화 및 브로커",
          .Category = "ai",
          .Description = "로컬 CLI(Claude, Codex, AGY) 및 원격 HTTPS 에이전트와의 안전한 프로젝트 대화 지원",
          .Capabilities = std::vector<std::string>{"agent:chat", "agent:manage"},
          .Operations = Operations().Names(),
          .MinLauncherVersion = "0.1.0",
          .States = {"ready"},
          .Icon = "fi fi-rr-comment-alt",
          .Order = 2};
}

core::Error Module::Init(const core::Context&) { return {}; }

bool Module::CheckCapability(std::string_view capability) const {
  return capability == "agent:chat" || capability == "agent:manage";
}

const kernel::OperationTable<Module>& Module::Operations() {
  using kernel::Row;
  constexpr auto kLenient = kernel::Lenient("잘못된 요청 형식");
  // Built once on first use and shared between instances: the rows hold member pointers and Invoke
  // supplies the object. Row order is also the manifest's order, because Manifest takes its
  // operation list from Names().
  static const kernel::OperationTable<Module> table{
      "모르는 agent 동작",
      {
          Row<&Module::ListAgents>("listAgents", "", kernel::Unread()),
          Row<&Module::SendMessage>("sendMessage", "", kLenient),
          Row<&Module::GetHistory>("getHistory", "", kLenient),
          Row<&Module::ApproveCommand>("approveCommand", "", kLenient),
          Row<&Module::RegisterRemoteAgent>("registerRemoteAgent", "", kLenient),
      }};
  return table;
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  return Operations().Invoke(*this, ctx, operation, payload);
}

// " quiz " becomes "quiz", and an empty or all-space slug becomes "terminal-session". work_dir
// stays empty unless the registry knows the slug; the default conversation is never looked up, so
// it would stay empty even if a project had that name.
Module::Conversation Module::ConversationOf(std::string_view slug) const {
  Conversation conversation{.slug = std::string(core::TrimSpace(slug))};
  if (conversation.slug.empty()) conversation.slug = kDefaultConversation;
  if (conversation.slug != kDefaultConversation && projects_) {
    // A slug that is no registered project still chats, in this process's own folder.
    if (core::Result<workspace::Project> project = projects_->GetProject(conversation.slug)) {
      conversation.work_dir = project->Path;
    }
  }
  return conversation;
}

core::Result<std::vector<agents::AgentDescriptor>> Module::ListAgents(const core::Context&) {
  return broker_->ListAvailableAgents();
}

core::Partial<SendMessageResult> Module::SendMessage(const core::Context& ctx,
                                                     const SendMessageRequest& request) {
  const Conversation conversation = ConversationOf(request.Slug);
  auto sent = broker_->SendMessage(ctx, conversation.slug, request.AgentID, request.Prompt,
                                   conversation.work_dir);
  // Without a value there is no message to show, so the error goes out alone. A value that comes
  // with an error carries on, and both are returned at the end.
  if (!sent.value) return sent.error;
  const agents::ChatMessage& message = *sent.value;
  SendMessageResult result{.Content = message.Content, .ID = message.ID, .Reply = message.Content};
  if (message.Proposal) {
    // A copy, because the message is only reachable through a const reference and the decision may
    // be replaced below.
    agents::CommandProposal proposal = *message.Proposal;
    // Where runs cannot be confined, nothing is "allowed" without asking the teacher.
    if (platform::sandbox::ActiveMode() == platform::sandbox::Mode::kNone) {
      // The new decision goes into this reply only; the message the broker returned keeps its own.
      proposal.Decision = builder::JudgeCommand(proposal.Command, platform::sandbox::Mode::kNone);
    }
    result.Proposals = std::vector{std::move(proposal)};
  }
  return {std::move(result), sent.error};
}

core::Partial<std::optional<std::vector<agents::ChatMessage>>> Module::GetHistory(
    const core::Context&, const HistoryRequest& request) {
  auto history = broker_->GetHistory(request.Slug);  // as given: no trimming, no default
  // The empty optional is written as null, which keeps a failed read apart from a conversation
  // without messages, written as [].
  if (!history) return {std::nullopt, history.error()};
  return {std::move(*history)};
}

core::Partial<ApproveResult> Module::ApproveCommand(const core::Context& ctx,
                                                    const ApproveRequest& request) {
  const Conversation conversation = ConversationOf(request.Slug);
  auto run = broker_->ApproveAndExecuteCommand(ctx, conversation.slug, request.Command,
                                               conversation.work_dir, request.Approved);
  // A failure is told twice, as a flag inside the JSON reply and as the error beside it, so the
  // output survives in both cases.
  return {ApproveResult{.Error = static_cast<bool>(run.error), .Output = run.value}, run.error};
}

core::Partial<std::optional<agents::AgentDescriptor>> Module::RegisterRemoteAgent(
    const core::Context&, const RegisterRequest& request) {
  auto descriptor = broker_->RegisterRemoteAgent(request.Name, request.Endpoint);
  if (!descriptor) return {std::nullopt, descriptor.error()};
  return {std::move(*descriptor)};
}

core::Result<std::shared_ptr<Module>> NewModule(ModuleOptions options) {
  std::filesystem::path sessions_dir = options.sessions_dir;
  // TRY returns the failure from here, before a session manager or broker has been made.
  if (sessions_dir.empty()) sessions_dir = TRY(agents::DefaultSessionsDir());
  auto sessions = std::make_shared<agents::SessionManager>(std::move(sessions_dir));
  auto broker = std::make_shared<agents::AgentBroker>(std::move(sessions), options.broker);
  std::shared_ptr<const workspace::ProjectRegistry> projects = options.projects;
  if (!projects) projects = workspace::DefaultRegistryInstance();
  return std::make_shared<Module>(std::move(broker), std::move(projects));
}

void Register() {
  core::Result<std::shared_ptr<Module>> module = NewModule();
  if (!module) {
    // The kernel then answers the agent id as an unknown module; the rest of the editor runs.
    core::Logf("[agent] 에이전트 모듈 초기화 실패: {}", module.error().message());
    return;
  }
  kernel::MustRegister(*module);
}

}  // namespace tavelund::modules::agent
