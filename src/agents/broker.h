// The agent broker: one chat exchange per call, the first proposed command judged by
// the command policy, and approved commands run in the project's folder.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "agents/runners.h"
#include "agents/session_manager.h"
#include "agents/types.h"
#include "builder/build_runner.h"
#include "core/context.h"
#include "core/result.h"

namespace tavelund::agents {

// The built-in advisor, answered by the broker itself.
inline constexpr std::string_view kAdvisorID = "tavelund-ai";

// The advisor's reply for `slug` and `prompt`; it proposes `pnpm build`.
std::string AdvisorReply(std::string_view slug, std::string_view prompt);

// How the broker reaches agents; tests shorten the limits and bring their own HTTP client.
struct BrokerOptions {
  std::chrono::milliseconds local_time_limit = kLocalRunTimeLimit;
  // An approved command gets the build's time limit: long enough for an install or a build.
  std::chrono::milliseconds command_time_limit = builder::kBuildTimeLimit;
  RemoteOptions remote;
};

class AgentBroker {
 public:
  explicit AgentBroker(std::shared_ptr<SessionManager> sessions, BrokerOptions options = {});

  // One exchange. Errors: "빈 프롬프트는 전송할 수 없습니다." and a slug holding a NUL (nothing
  // recorded, no message); a runner failure, returned together with the "system" notice
  // "에이전트 실행 중 오류가 발생했습니다: %v" that was appended to the history.
  core::Partial<std::optional<ChatMessage>> SendMessage(const core::Context& ctx,
                                                        std::string_view slug,
                                                        std::string_view agent_id,
                                                        std::string_view prompt,
                                                        std::string_view work_dir);

  // Not approved: the refusal is audited and "사용자에 의해 명령 실행이 취소되었습니다." returned.
  // Approved: a command or folder holding a NUL (harness::ErrNulInInput) or a command the policy
  // denies ("보안 정책상 거부된 명령은 승인할 수 없습니다: %s") fails and never runs; otherwise
  // the approval is audited and the command runs like a terminal command (builder::
  // RunShellCommand) in `work_dir` ("" keeps this process's folder), output combined and capped,
  // for at most `command_time_limit` or until `ctx` ends. A failing run answers its output with
  // "명령 실행 실패: %w (출력: %s)". A slug holding a NUL is refused before anything else.
  core::Partial<std::string> ApproveAndExecuteCommand(const core::Context& ctx,
                                                      std::string_view slug,
                                                      std::string_view command,
                                                      std::string_view work_dir, bool approved);

  core::Result<std::optional<std::vector<ChatMessage>>> GetHistory(std::string_view slug);

  // The known local agents (looked up afresh) and then the registered remote ones.
  std::vector<AgentDescriptor> ListAvailableAgents() const;

  // Registers (or replaces) a remote agent for this run of the process.
  core::Result<AgentDescriptor> RegisterRemoteAgent(std::string_view name,
                                                    std::string_view endpoint);

 private:
  core::Result<AgentReply> AskAgent(const core::Context& ctx, std::string_view slug,
                                    std::string_view agent_id, std::string_view prompt,
                                    std::string_view work_dir);

  const std::shared_ptr<SessionManager> session_mgr_;
  const BrokerOptions options_;
  std::map<std::string, AgentDescriptor, std::less<>> custom_agents_;
  mutable std::shared_mutex mu_;
};

}  // namespace tavelund::agents
