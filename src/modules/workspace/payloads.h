// Request bodies of the workspace operations, decoded strictly by the kernel's decoder, and the
// reply of readFile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "deploy/deployment_store.h"
#include "deploy/device_link_account.h"

namespace tavelund::modules::workspace {

struct SlugRequest {
  std::string slug;
};
constexpr auto JsonFields(std::type_identity<SlugRequest>) {
  return std::tuple{json::Field("slug", &SlugRequest::slug)};
}

struct CreateRequest {
  std::string name;
  std::string slug;
  std::string template_id;
};
constexpr auto JsonFields(std::type_identity<CreateRequest>) {
  return std::tuple{json::Field("name", &CreateRequest::name), json::Field("slug", &CreateRequest::slug),
                    json::OmitEmpty("template", &CreateRequest::template_id)};
}

struct RenameRequest {
  std::string slug;
  std::string name;
};
constexpr auto JsonFields(std::type_identity<RenameRequest>) {
  return std::tuple{json::Field("slug", &RenameRequest::slug), json::Field("name", &RenameRequest::name)};
}

struct TreeRequest {
  std::string slug;
  std::string root;
  int maxDepth = 0;
};
constexpr auto JsonFields(std::type_identity<TreeRequest>) {
  return std::tuple{json::OmitEmpty("slug", &TreeRequest::slug), json::OmitEmpty("root", &TreeRequest::root),
                    json::OmitEmpty("maxDepth", &TreeRequest::maxDepth)};
}

struct PathRequest {
  std::string slug;
  std::string root;
  std::string path;
};
constexpr auto JsonFields(std::type_identity<PathRequest>) {
  return std::tuple{json::Field("slug", &PathRequest::slug), json::OmitEmpty("root", &PathRequest::root),
                    json::Field("path", &PathRequest::path)};
}

struct WriteRequest {
  std::string slug;
  std::string root;
  std::string path;
  std::string content;
};
constexpr auto JsonFields(std::type_identity<WriteRequest>) {
  return std::tuple{json::Field("slug", &WriteRequest::slug), json::OmitEmpty("root", &WriteRequest::root),
                    json::Field("path", &WriteRequest::path), json::Field("content", &WriteRequest::content)};
}

struct TerminalRequest {
  std::string command;
  std::string slug;
  std::string root;
  std::string cwd;
  bool approved = false;  // the teacher approved a command that needs it
};
constexpr auto JsonFields(std::type_identity<TerminalRequest>) {
  return std::tuple{json::Field("command", &TerminalRequest::command),
                    json::OmitEmpty("slug", &TerminalRequest::slug),
                    json::OmitEmpty("root", &TerminalRequest::root),
                    json::OmitEmpty("cwd", &TerminalRequest::cwd),
                    json::OmitEmpty("approved", &TerminalRequest::approved)};
}

struct SystemTerminalRequest {
  std::string slug;
  std::string root;
  std::string cwd;
};
constexpr auto JsonFields(std::type_identity<SystemTerminalRequest>) {
  return std::tuple{json::OmitEmpty("slug", &SystemTerminalRequest::slug),
                    json::OmitEmpty("root", &SystemTerminalRequest::root),
                    json::OmitEmpty("cwd", &SystemTerminalRequest::cwd)};
}

struct CommandRequest {
  std::string command;
};
constexpr auto JsonFields(std::type_identity<CommandRequest>) {
  return std::tuple{json::Field("command", &CommandRequest::command)};
}

// The bytes of a file the interface shows but never edits (a picture), as Base64.
struct FileBytes {
  std::string base64;
  std::int64_t size = 0;
};
constexpr auto JsonFields(std::type_identity<FileBytes>) {
  return std::tuple{json::Field("base64", &FileBytes::base64), json::Field("size", &FileBytes::size)};
}

struct FileContent {
  std::string content;
};
constexpr auto JsonFields(std::type_identity<FileContent>) {
  return std::tuple{json::Field("content", &FileContent::content)};
}

// detectBuild, getArtifacts, gitStatus, inspectDeploy, getPreviewUrl and openBuildResult: which project,
// by slug or by root folder.
struct RootRequest {
  std::string slug;
  std::string root;
};
constexpr auto JsonFields(std::type_identity<RootRequest>) {
  return std::tuple{json::OmitEmpty("slug", &RootRequest::slug), json::OmitEmpty("root", &RootRequest::root)};
}

// saveProvenance: where one project file came from, as the teacher registers it.
struct ProvenanceRequest {
  std::string slug;
  std::string root;
  std::string filePath;
  std::string source;
  std::string author;
  std::string license;
  std::string attribution;
  std::string notes;
};
constexpr auto JsonFields(std::type_identity<ProvenanceRequest>) {
  using P = ProvenanceRequest;
  return std::tuple{json::OmitEmpty("slug", &P::slug),       json::OmitEmpty("root", &P::root),
                    json::Field("filePath", &P::filePath),   json::Field("source", &P::source),
                    json::OmitEmpty("author", &P::author),   json::Field("license", &P::license),
                    json::OmitEmpty("attribution", &P::attribution), json::OmitEmpty("notes", &P::notes)};
}

// runBuild: an empty command means the detected one.
struct BuildRequest {
  std::string slug;
  std::string root;
  std::string command;
  bool approved = false;  // the teacher approved a build that needs it
};
constexpr auto JsonFields(std::type_identity<BuildRequest>) {
  return std::tuple{json::Field("slug", &BuildRequest::slug), json::OmitEmpty("root", &BuildRequest::root),
                    json::OmitEmpty("command", &BuildRequest::command),
                    json::OmitEmpty("approved", &BuildRequest::approved)};
}

// The reply of detectBuild: "" when nothing fits.
struct DetectedBuild {
  std::string command;
};
constexpr auto JsonFields(std::type_identity<DetectedBuild>) {
  return std::tuple{json::Field("command", &DetectedBuild::command)};
}

struct CommitRequest {
  std::string slug;
  std::string root;
  std::string message;
};
constexpr auto JsonFields(std::type_identity<CommitRequest>) {
  return std::tuple{json::Field("slug", &CommitRequest::slug), json::OmitEmpty("root", &CommitRequest::root),
                    json::Field("message", &CommitRequest::message)};
}

struct IdentityRequest {
  std::string slug;
  std::string root;
  std::string name;
  std::string email;
};
constexpr auto JsonFields(std::type_identity<IdentityRequest>) {
  using I = IdentityRequest;
  return std::tuple{json::Field("slug", &I::slug), json::OmitEmpty("root", &I::root),
                    json::Field("name", &I::name), json::Field("email", &I::email)};
}

// What a commit answers: {"ok":true}, or beside its error what the interface keys on ("identity",
// "nothing-to-commit", "failed") and git's own words for "자세히".
struct CommitReply {
  bool ok = true;
  std::string code;
  std::string gitOutput;
};
constexpr auto JsonFields(std::type_identity<CommitReply>) {
  using C = CommitReply;
  return std::tuple{json::Field("ok", &C::ok), json::OmitEmpty("code", &C::code),
                    json::OmitEmpty("gitOutput", &C::gitOutput)};
}

struct PushRequest {
  std::string slug;
  std::string root;
  std::string remote;
  std::string branch;
};
constexpr auto JsonFields(std::type_identity<PushRequest>) {
  return std::tuple{json::OmitEmpty("slug", &PushRequest::slug), json::OmitEmpty("root", &PushRequest::root),
                    json::OmitEmpty("remote", &PushRequest::remote),
                    json::OmitEmpty("branch", &PushRequest::branch)};
}

struct PreviewUrl {
  bool ok = true;
  std::string url;
};
constexpr auto JsonFields(std::type_identity<PreviewUrl>) {
  return std::tuple{json::Field("ok", &PreviewUrl::ok), json::Field("url", &PreviewUrl::url)};
}

struct BuildResultOpened {
  bool chrome = false;  // Chrome opened it (else the default browser did)
  bool ok = true;
  std::string url;
};
constexpr auto JsonFields(std::type_identity<BuildResultOpened>) {
  return std::tuple{json::Field("chrome", &BuildResultOpened::chrome), json::Field("ok", &BuildResultOpened::ok),
                    json::Field("url", &BuildResultOpened::url)};
}

// The reply of listDeployments: the project's published platform deployments, newest first.
struct DeploymentList {
  std::vector<deploy::DeploymentRecord> deployments;
};
constexpr auto JsonFields(std::type_identity<DeploymentList>) {
  return std::tuple{json::Field("deployments", &DeploymentList::deployments)};
}

// linkDevice: the sign-in provider at the platform ("" for Google).
struct ProviderRequest {
  std::string provider;
};
constexpr auto JsonFields(std::type_identity<ProviderRequest>) {
  return std::tuple{json::OmitEmpty("provider", &ProviderRequest::provider)};
}

// getLinkedAccount: the launcher's account (null when none) and whether a device token is found.
struct LinkedAccountReply {
  std::optional<deploy::LinkedAccount> account;
  bool hasDeviceToken = false;
};
constexpr auto JsonFields(std::type_identity<LinkedAccountReply>) {
  return std::tuple{json::Field("account", &LinkedAccountReply::account),
                    json::Field("hasDeviceToken", &LinkedAccountReply::hasDeviceToken)};
}

// linkDevice and saveDeviceToken: linked, with the token masked; unlinkDevice: no longer linked.
struct DeviceTokenReply {
  bool hasDeviceToken = true;
  std::string maskedToken;
};
constexpr auto JsonFields(std::type_identity<DeviceTokenReply>) {
  return std::tuple{json::Field("hasDeviceToken", &DeviceTokenReply::hasDeviceToken),
                    json::Field("maskedToken", &DeviceTokenReply::maskedToken)};
}
struct UnlinkedReply {
  bool hasDeviceToken = false;
};
constexpr auto JsonFields(std::type_identity<UnlinkedReply>) {
  return std::tuple{json::Field("hasDeviceToken", &UnlinkedReply::hasDeviceToken)};
}

}  // namespace tavelund::modules::workspace

namespace tavelund::modules::workspace {

// deployProject: the target decides which of the other keys matter.
struct DeployRequest {
  std::string slug;
  std::string root;
  std::string target;  // "tavelund" or "" (the platform), "webhook", "git"
  std::string deviceToken;
  std::int64_t appId = 0;
  std::string webhookUrl;
  std::string gitRemote;
  std::string gitBranch;
};
constexpr auto JsonFields(std::type_identity<DeployRequest>) {
  using R = DeployRequest;
  return std::tuple{json::Field("slug", &R::slug),
                    json::OmitEmpty("root", &R::root),
                    json::Field("target", &R::target),
                    json::OmitEmpty("deviceToken", &R::deviceToken),
                    json::Field("appId", &R::appId),
                    json::OmitEmpty("webhookUrl", &R::webhookUrl),
                    json::OmitEmpty("gitRemote", &R::gitRemote),
                    json::OmitEmpty("gitBranch", &R::gitBranch)};
}

// listCloudApps (where "" means the linked token) and saveDeviceToken (a token the teacher pasted).
struct TokenRequest {
  std::string deviceToken;
};
constexpr auto JsonFields(std::type_identity<TokenRequest>) {
  return std::tuple{json::Field("deviceToken", &TokenRequest::deviceToken)};
}

}  // namespace tavelund::modules::workspace
