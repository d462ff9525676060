// Agent runners: the three known local coding-agent programs, how they are found and
// started, the remote HTTPS agent protocol, and the proposal pattern that finds the shell
// commands an agent proposes in its reply.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agents/types.h"
#include "core/context.h"
#include "core/http_client.h"
#include "core/result.h"

namespace tavelund::agents {

// Time a local agent may run. Real coding agents take tens of seconds to answer, so like the build
// runner we allow 180 seconds. Callers pass it in (tests use a short one).
inline constexpr std::chrono::milliseconds kLocalRunTimeLimit = std::chrono::seconds(180);
// Total time of one remote agent request, redirects included.
inline constexpr std::chrono::milliseconds kRemoteRequestTimeLimit = std::chrono::seconds(30);
// Largest remote answer read, so that an endpoint cannot fill the memory.
inline constexpr std::size_t kRemoteBodyLimit = 8 * 1024 * 1024;

// One row of the table of known local agents.
struct KnownAgent {
  std::string_view id;  // also the program name looked up on PATH
  std::string_view name;
};
// claude "Claude Code", codex "Codex CLI", agy "Antigravity (AGY)".
const std::vector<KnownAgent>& KnownAgents();

// Every known agent, looked up afresh on PATH, as local_cli descriptors.
std::vector<AgentDescriptor> DetectInstalledCLIs();

// Whether the last path element of `name`, lower-cased and without a trailing .exe, then .cmd,
// then .bat (each only when something is left), is a known agent id.
bool IsPermittedAgentBinary(std::string_view name);

// The arguments a permitted agent id is started with; the prompt is always one argument.
std::vector<std::string> AgentArguments(std::string_view agent_id, std::string_view prompt);

// Runs the local agent `agent_id` on `prompt` in `work_dir` ("" keeps this process's folder), for
// at most `time_limit`, in a new process group that is ended as a whole. Errors:
// "허용되지 않은 외부 에이전트 실행 파일입니다: %s (허용: claude, codex, agy)" (also for an id
// holding a path separator); "%s CLI가 시스템 PATH에 설치되어 있지 않습니다: %w";
// "에이전트 실행 실패: %s" with the trimmed standard error, or the run's error when that is empty;
// an id, folder or prompt holding a NUL (harness::ErrNulInInput), before anything is looked up.
core::Result<AgentReply> RunAgentCLI(const core::Context& ctx, std::string_view agent_id,
                                     std::string_view work_dir, std::string_view prompt,
                                     std::chrono::milliseconds time_limit = kLocalRunTimeLimit);

// How remote agents are reached: the HTTP client (tests give one with a connect-to mapping and
// their own certificate authority) and the request's time limit.
struct RemoteOptions {
  std::shared_ptr<core::HttpClient> client;  // null: a default curl client
  std::chrono::milliseconds time_limit = kRemoteRequestTimeLimit;
};

// A remote_https descriptor for `endpoint` after ValidateOutboundURL (whose error is returned
// unchanged); id "remote-" + the URL's host (port included) with every "." replaced by "-".
core::Result<AgentDescriptor> NewRemoteDescriptor(std::string_view name, std::string_view endpoint);

// Posts {"prompt","timestamp"} to the endpoint and reads {"reply","commands"}. Every redirect
// target is checked with ValidateOutboundURL before it is followed. Errors:
// "원격 에이전트 엔드포인트 거부: %w", "원격 에이전트 호출 실패: %w" (transport, time-out or a
// refused redirect), "원격 응답 디코딩 실패: %w", "원격 에이전트 오류 (HTTP %d): %s".
core::Result<AgentReply> CallRemoteAgent(const core::Context& ctx, std::string_view endpoint,
                                         std::string_view prompt,
                                         const RemoteOptions& options = {});

// Every line (trimmed, not empty, not starting with "#") of every fenced block matching the
// proposal pattern, in order.
std::vector<std::string> ExtractProposedCommands(std::string_view text);

}  // namespace tavelund::agents
