// The agent module: the interface's chat panel reaches the agent broker through it.
// Conversations are projects: agents and approved commands run in the project's folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "agents/broker.h"
#include "core/result.h"
#include "kernel/module.h"
#include "kernel/operation_table.h"
#include "modules/agent/records.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::agent {

// The conversation used when sendMessage or approveCommand names no slug.
inline constexpr std::string_view kDefaultConversation = "terminal-session";

struct ModuleOptions {
  std::filesystem::path sessions_dir;                     // empty: agents::DefaultSessionsDir()
  std::shared_ptr<const workspace::ProjectRegistry> projects;    // null: the process-wide registry
  agents::BrokerOptions broker;
};

class Module final : public kernel::Module {
 public:
  Module(std::shared_ptr<agents::AgentBroker> broker,
         std::shared_ptr<const workspace::ProjectRegistry> projects);

  kernel::ModuleManifest Manifest() const override;
  core::Error Init(const core::Context& ctx) override;
  // listAgents, sendMessage, getHistory, approveCommand, registerRemoteAgent. Payloads are read
  // leniently (unknown keys ignored); an empty or non-JSON payload fails with
  // "잘못된 요청 형식: %w"; any other operation with "모르는 agent 동작: %s".
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;
  // True exactly for agent:chat and agent:manage.
  bool CheckCapability(std::string_view capability) const;

  agents::AgentBroker& broker() { return *broker_; }

  // Every operation in manifest order. None demands a capability of the kernel's gate.
  static const kernel::OperationTable<Module>& Operations();

 private:
  // The conversation of a payload's slug and the folder its agents and commands run in.
  struct Conversation {
    std::string slug;
    std::string work_dir;
  };
  Conversation ConversationOf(std::string_view slug) const;

  core::Result<std::vector<agents::AgentDescriptor>> ListAgents(const core::Context& ctx);
  core::Partial<SendMessageResult> SendMessage(const core::Context& ctx,
                                               const SendMessageRequest& request);
  // "null" together with a read failure.
  core::Partial<std::optional<std::vector<agents::ChatMessage>>> GetHistory(
      const core::Context& ctx, const HistoryRequest& request);
  core::Partial<ApproveResult> ApproveCommand(const core::Context& ctx,
                                              const ApproveRequest& request);
  // "null" together with a failure.
  core::Partial<std::optional<agents::AgentDescriptor>> RegisterRemoteAgent(
      const core::Context& ctx, const RegisterRequest& request);

  const std::shared_ptr<agents::AgentBroker> broker_;
  const std::shared_ptr<const workspace::ProjectRegistry> projects_;
};

// Creates the session manager (its failure is returned) and the broker.
core::Result<std::shared_ptr<Module>> NewModule(ModuleOptions options = {});

// Registers the module on the process-wide kernel; when it cannot be made, logs
// "[agent] 에이전트 모듈 초기화 실패: <reason>" and leaves it out.
void Register();

}  // namespace tavelund::modules::agent
