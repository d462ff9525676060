#include "modules/agent/agent_module.h"

#include <fmt/format.h>

#include "core/json.h"
#include "core/log.h"
#include "core/strings.h"
#include "kernel/registry.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::agent {

namespace {

struct SendMessageRequest {
  std::string Slug;
  std::string AgentID;
  std::string Prompt;
};
constexpr auto JsonFields(std::type_identity<SendMessageRequest>) {
  return std::tuple{json::Field("slug", &SendMessageRequest::Slug),
                    json::Field("agentId", &SendMessageRequest::AgentID),
                    json::Field("prompt", &SendMessageRequest::Prompt)};
}

struct HistoryRequest {
  std::string Slug;
};
constexpr auto JsonFields(std::type_identity<HistoryRequest>) {
  return std::tuple{json::Field("slug", &HistoryRequest::Slug)};
}

struct ApproveRequest {
  std::string Slug;
  std::string Command;
  bool Approved = false;
};
constexpr auto JsonFields(std::type_identity<ApproveRequest>) {
  return std::tuple{json::Field("slug", &ApproveRequest::Slug),
                    json::Field("command", &ApproveRequest::Command),
                    json::Field("approved", &ApproveRequest::Approved)};
}

struct RegisterRequest {
  std::string Name;
  std::string Endpoint;
};
constexpr auto JsonFields(std::type_identity<RegisterRequest>) {
  return std::tuple{json::Field("name", &RegisterRequest::Name),
                    json::Field("endpoint", &RegisterRequest::Endpoint)};
}

struct SendMessageResult {
  std::string Content;
  std::string ID;
  std::optional<std::vector<agents::CommandProposal>> Proposals;  // null when none
  std::string Reply;
};
constexpr auto JsonFields(std::type_identity<SendMessageResult>) {
  return std::tuple{json::Field("content", &SendMessageResult::Content),
                    json::Field("id", &SendMessageResult::ID),
                    json::Field("proposals", &SendMessageResult::Proposals),
                    json::Field("reply", &SendMessageResult::Reply)};
}

struct ApproveResult {
  bool Error = false;
  std::string Output;
};
constexpr auto JsonFields(std::type_identity<ApproveResult>) {
  return std::tuple{json::Field("error", &ApproveResult::Error),
                    json::Field("output", &ApproveResult::Output)};
}

// Lenient reading: unknown keys are ignored, an empty or non-JSON payload is an error.
template <typename T>
core::Error Decode(std::string_view payload, T& out) {
  if (core::Error err = json::Read(payload, out)) return core::Errorf("잘못된 요청 형식: {}", err);
  return {};
}

}  // namespace

Module::Module(std::shared_ptr<agents::AgentBroker> broker,
               std::shared_ptr<const workspace::ProjectRegistry> projects)
    : broker_(std::move(broker)), projects_(std::move(projects)) {}

kernel::ModuleManifest Module::Manifest() const {
  return {.ID = "agent",
          .DisplayName = "외부 에이전트 대화 및 브로커",
          .Category = "ai",
          .Description = "로컬 CLI(Claude, Codex, AGY) 및 원격 HTTPS 에이전트와의 안전한 프로젝트 대화 지원",
          .Capabilities = std::vector<std::string>{"agent:chat", "agent:manage"},
          .Operations = {"listAgents", "sendMessage", "getHistory", "approveCommand",
                         "registerRemoteAgent"},
          .MinLauncherVersion = "0.1.0",
          .States = {"ready"},
          .Icon = "fi fi-rr-comment-alt",
          .Order = 2};
}

core::Error Module::Init(const core::Context&) { return {}; }

bool Module::CheckCapability(std::string_view capability) const {
  return capability == "agent:chat" || capability == "agent:manage";
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  // Operation -> handler. No operation demands a capability of the kernel's gate.
  using Handler = core::Partial<std::string> (Module::*)(const core::Context&, std::string_view);
  static constexpr std::pair<std::string_view, Handler> kOperations[] = {
      {"listAgents", &Module::ListAgents},
      {"sendMessage", &Module::SendMessage},
      {"getHistory", &Module::GetHistory},
      {"approveCommand", &Module::ApproveCommand},
      {"registerRemoteAgent", &Module::RegisterRemoteAgent},
  };
  for (const auto& [name, handler] : kOperations) {
    if (name == operation) return (this->*handler)(ctx, payload);
  }
  return {.error = core::Error::New(fmt::format("모르는 agent 동작: {}", operation))};
}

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

core::Partial<std::string> Module::ListAgents(const core::Context&, std::string_view) {
  return {.value = json::Write(broker_->ListAvailableAgents())};
}

core::Partial<std::string> Module::SendMessage(const core::Context& ctx,
                                               std::string_view payload) {
  SendMessageRequest request;
  if (core::Error err = Decode(payload, request)) return {.error = err};
  const Conversation conversation = ConversationOf(request.Slug);
  auto sent = broker_->SendMessage(ctx, conversation.slug, request.AgentID, request.Prompt,
                                   conversation.work_dir);
  if (!sent.value) return {.error = sent.error};
  const agents::ChatMessage& message = *sent.value;
  SendMessageResult result{.Content = message.Content, .ID = message.ID, .Reply = message.Content};
  if (message.Proposal) result.Proposals = std::vector{*message.Proposal};
  return {.value = json::Write(result), .error = sent.error};
}

core::Partial<std::string> Module::GetHistory(const core::Context&, std::string_view payload) {
  HistoryRequest request;
  if (core::Error err = Decode(payload, request)) return {.error = err};
  auto history = broker_->GetHistory(request.Slug);  // as given: no trimming, no default
  if (!history) return {.value = "null", .error = history.error()};
  return {.value = json::Write(*history)};
}

core::Partial<std::string> Module::ApproveCommand(const core::Context& ctx,
                                                  std::string_view payload) {
  ApproveRequest request;
  if (core::Error err = Decode(payload, request)) return {.error = err};
  const Conversation conversation = ConversationOf(request.Slug);
  auto run = broker_->ApproveAndExecuteCommand(ctx, conversation.slug, request.Command,
                                               conversation.work_dir, request.Approved);
  ApproveResult result{.Error = static_cast<bool>(run.error), .Output = run.value};
  return {.value = json::Write(result), .error = run.error};
}

core::Partial<std::string> Module::RegisterRemoteAgent(const core::Context&,
                                                       std::string_view payload) {
  RegisterRequest request;
  if (core::Error err = Decode(payload, request)) return {.error = err};
  auto descriptor = broker_->RegisterRemoteAgent(request.Name, request.Endpoint);
  if (!descriptor) return {.value = "null", .error = descriptor.error()};
  return {.value = json::Write(*descriptor)};
}

core::Result<std::shared_ptr<Module>> NewModule(ModuleOptions options) {
  std::filesystem::path sessions_dir = options.sessions_dir;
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
