// Everything the simulated services remember, in memory, behind one lock. The services and the
// control API are functions over this state (services.h, control_api.h); nothing is persisted.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "simulator/fault_table.h"
#include "simulator/signing_key.h"

namespace tavelund::sim {

using Clock = std::chrono::system_clock;

struct Account {
  std::int64_t id = 0;
  std::string email;
  std::string display_name;
  std::string school_name;
  std::string creator_nickname;
  std::string avatar_preset;
  std::string role;
};

// An authorization code handed to a loopback redirect, waiting for its exchange.
struct PendingCode {
  bool native = false;  // issued by the sign-in service (else by the platform)
  std::string code_challenge;
  std::string redirect_uri;
  std::string client_id;
  std::int64_t account_id = 0;
  Clock::time_point expires;
};

struct Session {
  std::int64_t account_id = 0;
  Clock::time_point expires;
};

struct DeviceToken {
  std::int64_t account_id = 0;
  std::string name;
  std::vector<std::string> scopes;
  Clock::time_point expires;
};

struct App {
  std::int64_t id = 0;
  std::int64_t account_id = 0;
  std::string title;
  std::string slug;
};

struct Revision {
  int seq = 0;
  std::string digest;
  std::string url;
  std::string artifact_sha256;
  std::int64_t size = 0;
  std::string workspace;
  Clock::time_point deployed_at;
};

struct Artifact {
  std::string id;
  std::int64_t owner = 0;
  std::string sha256;
  std::int64_t size = 0;
  std::string file_name;
};

struct Nonce {
  std::int64_t owner = 0;
  Clock::time_point expires;
};

struct LinkedDeployment {
  std::int64_t app_id = 0;
  int seq = 0;
  std::string digest;
  std::string url;
  std::string attestation;  // the token it was proven with (sent back unchanged by updates)
};

struct Submission {
  std::string id;
  std::int64_t owner = 0;
  std::string request_id;
  std::string artifact_id;
  std::string bound_sha256;
  std::string status = "pending";
  std::string review_comment;
  std::string reviewed_at;
  std::string submitted_at;
  std::optional<LinkedDeployment> deployment;
  // The members the client sent (not the server-owned ones), in order.
  std::vector<json::Member> client_members;
};

// One request the webhook receiver took.
struct WebhookDelivery {
  std::string method;
  std::string path;
  std::string content_type;
  std::string body;
  Clock::time_point received_at;
};

// How the webhook receiver answers a path: a status, and a Location header when not "".
struct WebhookAnswer {
  int status = 200;
  std::string location;
};

// The release the release server offers, with its signed manifest ready to serve.
struct Release {
  std::string version;
  std::string min_secure_version;
  std::string channel;
  std::string platform;
  std::string key_id;
  std::string published_at;
  std::string release_notes;
  std::string file_name;
  std::string installer;      // the installer's bytes
  std::string manifest_json;  // signed, as served
};

// How the sign-in pages answer: redirect with a code, with access_denied, with a server error,
// or show a page that lets a person choose.
enum class AuthorizeOutcome { kApprove, kDeny, kError, kPage };

struct SimState {
  std::mutex mu;

  std::map<std::int64_t, Account> accounts;
  std::map<std::string, PendingCode> codes;
  std::map<std::string, Session> native_sessions;    // sign-in service bearer tokens
  std::map<std::string, Session> platform_sessions;  // tv_session cookies
  std::map<std::string, DeviceToken> device_tokens;  // tvt_… bearer tokens
  std::map<std::int64_t, App> apps;
  std::map<std::int64_t, std::vector<Revision>> revisions;  // by app id, oldest first
  std::map<std::string, Artifact> artifacts;
  std::map<std::string, Nonce> nonces;
  std::map<std::string, Submission> submissions;
  std::vector<std::string> submission_order;
  Release release;
  std::vector<WebhookDelivery> webhook_deliveries;     // oldest first, the last 100 kept
  std::map<std::string, WebhookAnswer> webhook_answers;  // by path; "" answers every other path

  AuthorizeOutcome authorize_outcome = AuthorizeOutcome::kApprove;
  std::int64_t sign_in_account = 42;
  std::int64_t next_app_id = 1000;
  FaultTable faults;
};

// The fixed keys and names a state is built with; they survive a reset.
struct SimIdentity {
  SigningKey release_key;
  SigningKey attestation_key;
  std::string release_key_id = "p1-2026";
};

// Seeds accounts, apps and the default release (version `release_version`, signed with the
// identity's release key). Called at start and by the control API's reset; holds no lock.
void SeedState(SimState& state, const SimIdentity& identity, const std::string& release_version);

// Re-signs `release` with `key` and stores the manifest text.
void SignRelease(Release& release, const SigningKey& key);

// The revision that is live for `app_id`, or nullptr.
const Revision* LatestRevision(const SimState& state, std::int64_t app_id);

}  // namespace tavelund::sim
