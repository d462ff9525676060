// Request and reply records of the agent module's operations.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "agents/types.h"
#include "core/json.h"

namespace tavelund::modules::agent {

// A payload may leave out the slug; the field then stays empty and the handler falls back to the
// default conversation.
struct SendMessageRequest {
  std::string Slug;
  std::string AgentID;
  std::string Prompt;
};
// The std::type_identity argument is only a tag: it lets argument-dependent lookup find the
// overload for a record without needing an instance. The strings are the keys on the wire, so a
// member can be renamed freely but a key cannot.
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
  // Starts as false, so a payload without "approved" counts as a refusal and nothing is run.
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

// Content and Reply carry the same text under two keys; SendMessage fills both from one message.
struct SendMessageResult {
  std::string Content;
  std::string ID;
  std::optional<std::vector<agents::CommandProposal>> Proposals;  // null when none
  std::string Reply;
};
// Fields are written in the order listed, and the module's tests check that order.
constexpr auto JsonFields(std::type_identity<SendMessageResult>) {
  return std::tuple{json::Field("content", &SendMessageResult::Content),
                    json::Field("id", &SendMessageResult::ID),
                    json::Field("proposals", &SendMessageResult::Proposals),
                    json::Field("reply", &SendMessageResult::Reply)};
}

// Error is only a flag. The reason for a failure travels as the error returned beside this record.
struct ApproveResult {
  bool Error = false;
  std::string Output;
};
constexpr auto JsonFields(std::type_identity<ApproveResult>) {
  return std::tuple{json::Field("error", &ApproveResult::Error),
                    json::Field("output", &ApproveResult::Output)};
}

}  // namespace tavelund::modules::agent
