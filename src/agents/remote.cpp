// Remote HTTPS agents: the descriptor and the JSON protocol.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "agents/runners.h"
#include "core/time.h"
#include "harness/outbound_url.h"
#include "harness/url_parse.h"

namespace tavelund::agents {

namespace {

struct RemoteAgentRequest {
  std::string Prompt;
  std::string Timestamp;
};

// The quoted names are the wire format, so renaming a member leaves the protocol alone while
// changing a string here breaks remote agents.
constexpr auto JsonFields(std::type_identity<RemoteAgentRequest>) {
  return std::tuple{json::Field("prompt", &RemoteAgentRequest::Prompt),
                    json::Field("timestamp", &RemoteAgentRequest::Timestamp)};
}

struct RemoteAgentResponse {
  std::string Reply;
  std::vector<std::string> Commands;
};

constexpr auto JsonFields(std::type_identity<RemoteAgentResponse>) {
  return std::tuple{json::Field("reply", &RemoteAgentResponse::Reply),
                    json::OmitEmpty("commands", &RemoteAgentResponse::Commands)};
}

// The function-local static builds one client on first use, safely across threads, and calls
// without their own client share it.
std::shared_ptr<core::HttpClient> DefaultClient() {
  static const std::shared_ptr<core::HttpClient> client = core::NewCurlHttpClient();
  return client;
}

}  // namespace

core::Result<AgentDescriptor> NewRemoteDescriptor(std::string_view name, std::string_view endpoint) {
  if (core::Error refused = harness::ValidateOutboundURL(endpoint)) return refused;
  core::Result<harness::ParsedUrl> parsed = harness::ParseUrl(endpoint);
  if (!parsed) return parsed.error();
  std::string id_part = parsed->host;
  // The port's colon stays, so agent.school.tavelund.kr:8443 becomes
  // remote-agent-school-tavelund-kr:8443. The path is not part of the id, so endpoints that differ
  // only in path share one.
  std::replace(id_part.begin(), id_part.end(), '.', '-');
  // Nothing is contacted here: Installed means only that the URL passed the checks. Executable
  // keeps the full endpoint.
  return AgentDescriptor{.ID = "remote-" + id_part,
                         .Name = std::string(name),
                         .Type = std::string(kTypeRemoteHTTPS),
                         .Executable = std::string(endpoint),
                         .Installed = true,
                         .Description = "원격 HTTPS 에이전트: " + parsed->host};
}

core::Result<AgentReply> CallRemoteAgent(const core::Context& ctx, std::string_view endpoint,
                                         std::string_view prompt, const RemoteOptions& options) {
  // Checked again because an endpoint can arrive here without having passed through
  // NewRemoteDescriptor.
  if (core::Error refused = harness::ValidateOutboundURL(endpoint)) {
    return core::Errorf("원격 에이전트 엔드포인트 거부: {}", refused);
  }
  const std::string body = json::Write(RemoteAgentRequest{
      .Prompt = std::string(prompt),
      .Timestamp = core::FormatRFC3339(std::chrono::system_clock::now())});

  // Checking the address once is not enough: every redirect target is checked too, so the prompt
  // can never be carried to a loopback or private address or over plain HTTP.
  core::HttpRequest request{
      .method = "POST",
      .url = std::string(endpoint),
      .headers = {{"Content-Type", "application/json"}},
      .body = body,
      .timeout = options.time_limit,
      .redirects = core::RedirectMode::kFollow,
      .vet_redirect = [](std::string_view target) { return harness::ValidateOutboundURL(target); },
      .body_limit = kRemoteBodyLimit,
  };
  // Binding a reference to the pointee of a temporary shared_ptr is valid because the static in
  // DefaultClient keeps its own ownership.
  core::HttpClient& client = options.client ? *options.client : *DefaultClient();
  core::Result<core::HttpResponse> response = client.Do(ctx, request);
  if (!response) return core::Errorf("원격 에이전트 호출 실패: {}", response.error());

  // A completed exchange is not yet a success: any status outside 200 to 299 becomes an error
  // carrying the response body, before any JSON decoding.
  if (response->status < 200 || response->status > 299) {
    return core::Error::New(
        fmt::format("원격 에이전트 오류 (HTTP {}): {}", response->status, response->body));
  }
  RemoteAgentResponse decoded;
  if (core::Error err = json::Read(response->body, decoded)) {
    return core::Errorf("원격 응답 디코딩 실패: {}", err);
  }
  AgentReply reply{.reply = std::move(decoded.Reply), .commands = std::move(decoded.Commands)};
  // Commands listed by the agent win, and fenced blocks in the reply are then ignored. Only an
  // empty list falls back to the text, so a reply holding a sh block with ls yields the one
  // command ls.
  if (reply.commands.empty()) reply.commands = ExtractProposedCommands(reply.reply);
  return reply;
}

}  // namespace tavelund::agents
