// The records of the AI-agents subsystem: an agent as the interface lists it, and the messages
// and command proposals of a conversation.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "harness/command_policy.h"

namespace tavelund::agents {

inline constexpr std::string_view kTypeLocalCLI = "local_cli";
inline constexpr std::string_view kTypeRemoteHTTPS = "remote_https";

struct AgentDescriptor {
  std::string ID;           // a known local id, or "remote-<host with . as ->"
  std::string Name;         // display name
  std::string Type;         // local_cli or remote_https
  std::string Executable;   // local: full path found on PATH ("" when missing); remote: endpoint
  bool Installed = false;   // local: found on PATH; remote: always true
  std::string Description;
};

constexpr auto JsonFields(std::type_identity<AgentDescriptor>) {
  using D = AgentDescriptor;
  return std::tuple{json::Field("id", &D::ID),
                    json::Field("name", &D::Name),
                    json::Field("type", &D::Type),
                    json::Field("executable", &D::Executable),
                    json::Field("installed", &D::Installed),
                    json::Field("description", &D::Description)};
}

struct CommandProposal {
  std::string Command;
  harness::CommandDecision Decision;
  std::optional<bool> Approved;  // never set by the broker
};

constexpr auto JsonFields(std::type_identity<CommandProposal>) {
  using P = CommandProposal;
  return std::tuple{json::Field("command", &P::Command),
                    json::Field("decision", &P::Decision),
                    json::OmitEmpty("approved", &P::Approved)};
}

struct ChatMessage {
  std::string ID;      // "user-%d", "agent-%d" or "err-%d" with milliseconds since 1970
  std::string Slug;    // the conversation
  std::string Sender;  // user, agent or system
  std::string Content;
  std::optional<CommandProposal> Proposal;
  std::string Timestamp;  // RFC 3339, local offset, whole seconds
};

constexpr auto JsonFields(std::type_identity<ChatMessage>) {
  using M = ChatMessage;
  return std::tuple{json::Field("id", &M::ID),
                    json::Field("slug", &M::Slug),
                    json::Field("sender", &M::Sender),
                    json::Field("content", &M::Content),
                    json::OmitEmpty("proposal", &M::Proposal),
                    json::Field("timestamp", &M::Timestamp)};
}

// What an agent answered: the reply text and the commands it proposed, in order.
struct AgentReply {
  std::string reply;
  std::vector<std::string> commands;
};

}  // namespace tavelund::agents
