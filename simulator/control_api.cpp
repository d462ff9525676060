/*
 * Lets tests steer and inspect the simulator over HTTP by reading and editing the shared SimState.
 * HandleControlRequest turns away what RefuseControlRequest objects to, parses a POST body into a
 * JSON object, takes the state's mutex and picks a handler by path. The Write functions and
 * StateJson turn state into JSON; the other handlers change it and answer bad input with a 400 or
 * 404. None of them locks, so they must be called with the mutex held.
 */
#include "simulator/control_api.h"

#include <algorithm>

#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "simulator/fault_table.h"
#include "simulator/service_handlers.h"
#include "simulator/sim_json.h"
#include "simulator/signing_key.h"

namespace tavelund::sim {

namespace {

// Takes the peer as numeric address text: the whole 127.x.x.x block, IPv6 loopback, and IPv4
// loopback as a dual-stack socket shows it, such as ::ffff:127.0.0.1.
bool IsLoopbackPeer(std::string_view peer) {
  return peer.starts_with("127.") || peer == "::1" || peer.starts_with("::ffff:127.");
}

std::string_view OutcomeName(AuthorizeOutcome outcome) {
  switch (outcome) {
    case AuthorizeOutcome::kApprove: return "approve";
    case AuthorizeOutcome::kDeny: return "deny";
    case AuthorizeOutcome::kError: return "error";
    case AuthorizeOutcome::kPage: return "page";
  }
  return "approve";
}

SimResponse Ok() { return JsonResponse(200, "{\"ok\":true}"); }
SimResponse Bad(std::string_view message) { return ErrorResponse(400, "bad_request", message); }

void WriteDeployments(json::Writer& w, const SimState& s) {
  w.BeginArray();
  for (const auto& [app_id, revisions] : s.revisions) {
    for (const Revision& r : revisions) {
      w.BeginObject();
      w.Key("appId");
      w.Int(app_id);
      w.Key("seq");
      w.Int(r.seq);
      w.Key("digest");
      w.String(r.digest);
      w.Key("url");
      w.String(r.url);
      w.Key("artifactSha256");
      w.String(r.artifact_sha256);
      w.Key("size");
      w.Int(r.size);
      w.Key("workspace");
      w.String(r.workspace);
      w.Key("deployedAt");
      w.String(core::FormatRFC3339UTC(r.deployed_at));
      w.EndObject();
    }
  }
  w.EndArray();
}

void WriteSubmissions(json::Writer& w, const SimState& s) {
  w.BeginArray();
  // Walks the separate order list because it, not the map, sets the order of the answer; an id
  // whose submission is gone is passed over.
  for (const std::string& id : s.submission_order) {
    auto it = s.submissions.find(id);
    if (it == s.submissions.end()) continue;
    // SubmissionJson returns finished text. It is parsed again so the writer can nest it as an
    // object; String would put it in as one quoted string. Text that does not parse is left out.
    auto parsed = json::Parse(SubmissionJson(it->second));
    if (parsed) w.Document(*parsed);
  }
  w.EndArray();
}

void WriteWebhookDeliveries(json::Writer& w, const SimState& s) {
  w.BeginArray();
  for (const WebhookDelivery& d : s.webhook_deliveries) {
    w.BeginObject();
    w.Key("method");
    w.String(d.method);
    w.Key("path");
    w.String(d.path);
    w.Key("contentType");
    w.String(d.content_type);
    w.Key("body");
    w.String(d.body);
    w.Key("receivedAt");
    w.String(core::FormatRFC3339UTC(d.received_at));
    w.EndObject();
  }
  w.EndArray();
}

std::string StateJson(const SimState& s) {
  json::Writer w(json::Style::kIndented);
  w.BeginObject();
  w.Key("signIn");
  w.BeginObject();
  w.Key("outcome");
  w.String(OutcomeName(s.authorize_outcome));
  w.Key("accountId");
  w.Int(s.sign_in_account);
  w.EndObject();
  w.Key("accounts");
  w.BeginArray();
  for (const auto& [id, account] : s.accounts) WriteAccount(w, account);
  w.EndArray();
  w.Key("apps");
  w.BeginArray();
  for (const auto& [id, app] : s.apps) {
    w.BeginObject();
    w.Key("id");
    w.Int(app.id);
    w.Key("accountId");
    w.Int(app.account_id);
    w.Key("title");
    w.String(app.title);
    w.Key("slug");
    w.String(app.slug);
    w.EndObject();
  }
  w.EndArray();
  w.Key("deviceTokens");
  w.BeginArray();
  for (const auto& [token, device] : s.device_tokens) {
    w.BeginObject();
    w.Key("masked");
    // Only the first four characters are shown: a token made by IssueTestDeviceToken appears as
    // tvt_****, so the name and account have to tell entries apart.
    w.String(token.substr(0, 4) + "****");
    w.Key("accountId");
    w.Int(device.account_id);
    w.Key("name");
    w.String(device.name);
    w.EndObject();
  }
  w.EndArray();
  w.Key("deployments");
  WriteDeployments(w, s);
  w.Key("artifacts");
  w.BeginArray();
  for (const auto& [id, artifact] : s.artifacts) {
    w.BeginObject();
    w.Key("id");
    w.String(artifact.id);
    w.Key("owner");
    w.Int(artifact.owner);
    w.Key("sha256");
    w.String(artifact.sha256);
    w.Key("size");
    w.Int(artifact.size);
    w.Key("fileName");
    w.String(artifact.file_name);
    w.EndObject();
  }
  w.EndArray();
  w.Key("submissions");
  WriteSubmissions(w, s);
  w.Key("webhookDeliveries");
  WriteWebhookDeliveries(w, s);
  w.Key("faults");
  w.BeginObject();
  for (const auto& [service, fault] : s.faults.all()) {
    w.Key(service);
    w.BeginObject();
    w.Key("status");
    w.Int(fault.status);
    w.Key("delayMs");
    w.Int(fault.delay.count());
    w.Key("times");
    // The count still left, not the one asked for: a fault armed with 3 shows 2 after one Take,
    // and one armed until cleared stays at -1.
    w.Int(fault.remaining);
    w.EndObject();
  }
  w.EndObject();
  w.Key("release");
  w.BeginObject();
  w.Key("version");
  w.String(s.release.version);
  w.Key("channel");
  w.String(s.release.channel);
  w.Key("platform");
  w.String(s.release.platform);
  w.Key("fileName");
  w.String(s.release.file_name);
  w.EndObject();
  w.EndObject();
  return w.Take();
}

// An existing submission can be moved to any of the five states, whatever its present one,
// withdrawn included. An unknown id is answered before the status is looked at, so a request wrong
// in both gets the 404.
SimResponse SetReview(SimState& s, const json::Value& body) {
  static constexpr std::string_view kStates[] = {"pending", "in_review", "approved", "rejected",
                                                 "revision_requested"};
  const std::string id = GetString(body, "id").value_or("");
  const std::string status = GetString(body, "status").value_or("");
  auto it = s.submissions.find(id);
  if (it == s.submissions.end()) return ErrorResponse(404, "not_found", "no such submission");
  if (std::find(std::begin(kStates), std::end(kStates), status) == std::end(kStates)) {
    return Bad("status must be pending, in_review, approved, rejected or revision_requested");
  }
  it->second.status = status;
  // Each review replaces the last in full: leaving out the comment clears the earlier one.
  it->second.review_comment = GetString(body, "comment").value_or("");
  it->second.reviewed_at = status == "pending" ? "" : core::FormatRFC3339UTC(Clock::now());
  return JsonResponse(200, SubmissionJson(it->second));
}

// Changes only the status; the comment and time of an earlier review stay. "withdrawn" is a state
// that SetReview does not accept.
SimResponse Withdraw(SimState& s, const json::Value& body) {
  auto it = s.submissions.find(GetString(body, "id").value_or(""));
  if (it == s.submissions.end()) return ErrorResponse(404, "not_found", "no such submission");
  it->second.status = "withdrawn";
  return JsonResponse(200, SubmissionJson(it->second));
}

// Builds a whole Fault and stores it only after the checks, so a refused request leaves an earlier
// fault in place, while an accepted one replaces it entirely, count included.
SimResponse ArmFault(SimState& s, const json::Value& body) {
  const std::string service = GetString(body, "service").value_or("");
  if (!IsServiceName(service)) {
    std::string names;
    for (std::string_view name : ServiceNames()) names += std::string(names.empty() ? "" : ", ") + std::string(name);
    return Bad("unknown service; one of: " + names);
  }
  Fault fault;
  // Missing fields mean status 0, no delay and -1 for times, so a body with only service and
  // delayMs slows answers until cleared.
  fault.status = static_cast<int>(GetInt(body, "status").value_or(0));
  fault.delay = std::chrono::milliseconds(GetInt(body, "delayMs").value_or(0));
  fault.body = GetString(body, "body").value_or("");
  fault.code = GetString(body, "code").value_or("");
  fault.content_type = GetString(body, "contentType").value_or("");
  fault.location = GetString(body, "location").value_or("");
  fault.remaining = static_cast<int>(GetInt(body, "times").value_or(-1));
  // A location alone is a redirect that keeps the method: what a client carries along is seen.
  if (fault.status == 0 && !fault.location.empty()) fault.status = 307;
  // A delay of 600000 ms passes and 600001 does not. A count of 0 is refused because
  // FaultTable::Take counts down only positive values, so 0 would last until cleared.
  if ((fault.status != 0 && (fault.status < 100 || fault.status > 599)) ||
      fault.delay.count() < 0 || fault.delay > std::chrono::minutes(10) || fault.remaining == 0) {
    return Bad("status must be 0 or 100..599, delayMs 0..600000, times -1 or positive");
  }
  s.faults.Set(service, std::move(fault));
  return Ok();
}

SimResponse SetWebhookAnswer(SimState& s, const json::Value& body) {
  WebhookAnswer answer;
  answer.location = GetString(body, "location").value_or("");
  // Worked out after location is read, since a redirect target alone turns the default 200 into
  // 302; a status in the request overrides both.
  const int fallback = answer.location.empty() ? 200 : 302;
  answer.status = static_cast<int>(GetInt(body, "status").value_or(fallback));
  const std::string path = GetString(body, "path").value_or("");
  const bool hook_path = path.empty() || path.starts_with("/hooks/");
  if (answer.status < 200 || answer.status > 599 || !hook_path) {
    return Bad("status must be 200..599 and path \"\" or /hooks/NAME");
  }
  // ReceiveWebhook looks for the exact path first, so an answer for one hook wins over the one
  // stored without a path.
  s.webhook_answers[path] = std::move(answer);
  return Ok();
}

// Makes a token directly, with the deploy scope only. The answer is the one place the control API
// gives it in full, as StateJson masks it.
SimResponse IssueTestDeviceToken(SimState& s, const json::Value& body) {
  const std::int64_t account = GetInt(body, "accountId").value_or(s.sign_in_account);
  if (!s.accounts.contains(account)) return Bad("unknown accountId");
  const std::string token = RandomToken("tvt_", 32);
  s.device_tokens[token] = {.account_id = account,
                            .name = GetString(body, "name").value_or("control API"),
                            .scopes = {"deploy"},
                            .expires = Clock::now() + std::chrono::hours(24)};
  json::Writer w;
  w.BeginObject();
  w.Key("token");
  w.String(token);
  w.EndObject();
  return JsonResponse(200, w.Take());
}

SimResponse SetSignIn(SimState& s, const json::Value& body) {
  if (auto outcome = GetString(body, "outcome")) {
    if (*outcome == "approve") s.authorize_outcome = AuthorizeOutcome::kApprove;
    else if (*outcome == "deny") s.authorize_outcome = AuthorizeOutcome::kDeny;
    else if (*outcome == "error") s.authorize_outcome = AuthorizeOutcome::kError;
    else if (*outcome == "page") s.authorize_outcome = AuthorizeOutcome::kPage;
    else return Bad("outcome must be approve, deny, error or page");
  }
  if (auto account = GetInt(body, "accountId")) {
    // The account set here is the default owner in AddApp and IssueTestDeviceToken, which is why
    // it must exist.
    if (!s.accounts.contains(*account)) return Bad("unknown accountId");
    s.sign_in_account = *account;
  }
  return Ok();
}

SimResponse AddApp(SimState& s, const json::Value& body) {
  const std::int64_t account = GetInt(body, "accountId").value_or(s.sign_in_account);
  const std::string title = GetString(body, "title").value_or("");
  const std::string slug = GetString(body, "slug").value_or("");
  if (!s.accounts.contains(account) || title.empty() || slug.empty()) {
    return Bad("accountId (known), title and slug are needed");
  }
  // Ids are handed out only after the checks, so a refused request uses none up: with next_app_id
  // at 7 this app gets 7 and the next one 8.
  const std::int64_t id = s.next_app_id++;
  s.apps[id] = {.id = id, .account_id = account, .title = title, .slug = slug};
  return JsonResponse(200, "{\"id\":" + std::to_string(id) + "}");
}

// Edits the offered release in place: a field left out keeps its value, but the publication time
// and signature are renewed on every accepted call, even with an empty body.
SimResponse ChangeRelease(SimState& s, const SimIdentity& identity, const json::Value& body) {
  // Bytes a JSON string cannot carry (a gzip archive), as URL-safe Base64 without padding.
  std::optional<std::string> binary;
  // Decoded before the release is touched, so a malformed archive leaves it as it was.
  if (auto v = GetString(body, "installerBase64Url")) {
    core::Result<std::string> bytes = DecodeBase64Url(*v);
    if (!bytes) return Bad("installerBase64Url is not URL-safe Base64 without padding");
    binary = std::move(*bytes);
  }
  Release& r = s.release;
  if (auto v = GetString(body, "version")) {
    r.version = *v;
    // The file name follows the version alone: 1.2.3 gives
    // tavelund-editor-test-1.2.3-installer.sh, whatever the platform.
    r.file_name = "tavelund-editor-test-" + *v + "-installer.sh";
  }
  if (auto v = GetString(body, "minSecureVersion")) r.min_secure_version = *v;
  if (auto v = GetString(body, "channel")) r.channel = *v;
  if (auto v = GetString(body, "platform")) r.platform = *v;
  if (auto v = GetString(body, "installer")) r.installer = *v;
  // Comes after the plain installer field, so the binary one wins when a request has both.
  if (binary) r.installer = std::move(*binary);
  if (auto v = GetString(body, "releaseNotes")) r.release_notes = *v;
  r.published_at = core::FormatRFC3339UTC(Clock::now());
  // Has to come after the edits: a field changed after signing would not be in what was signed.
  SignRelease(r, identity.release_key);
  return JsonResponse(200, r.manifest_json);
}

}  // namespace

// The text is kept by hand beside the dispatch in HandleControlRequest and the names in
// ServiceNames, so a new path or service has to be added here as well. The literal lives as long
// as the program, so the view stays valid.
std::string_view ControlApiSummary() {
  return R"(Control API (plain HTTP on 127.0.0.1, JSON bodies):
  GET  /control/state        everything: accounts, apps, deployments, submissions, faults, ...
  GET  /control/deployments  {"deployments":[{appId,seq,digest,url,artifactSha256,...}]}
  GET  /control/submissions  {"submissions":[...]} as the relay stores them
  POST /control/review       {"id":..., "status":"approved|rejected|revision_requested|in_review|pending", "comment":...}
  POST /control/withdraw     {"id":...}
  POST /control/fault        {"service":NAME, "status":503, "delayMs":0, "times":1, "body":"{...}", "contentType":...,
                              "location":URL}
                             status 0 with delayMs only slows the answer; times -1 (default) until cleared;
                             location adds a Location header: with status 301/302/303/307/308 the
                             service redirects there; location without status gives a 307
                             "code":"scanner_unavailable" puts that code in the standard error body
  POST /control/artifacts/forget  the relay forgets every uploaded artifact (as after its clean-up)
  POST /control/faults/clear
  POST /control/sign-in      {"outcome":"approve|deny|error|page", "accountId":42}
  POST /control/apps         {"accountId":42, "title":..., "slug":...}  gives {"id":N}
  POST /control/device-tokens {"accountId":42, "name":...}  gives {"token":"tvt_..."}, valid 24 hours
  GET  /control/webhooks     {"deliveries":[{method,path,contentType,body,receivedAt}]}, oldest first (last 100)
  POST /control/webhook      {"path":"/hooks/NAME", "status":200, "location":URL}  how the receiver answers
                             that path ("" or absent: every path); location alone gives a 302
  POST /control/release      {"version":..., "platform":..., "channel":..., "minSecureVersion":..., "installer":...}
                             binary installers as "installerBase64Url" (URL-safe, no padding)
  POST /control/reset        back to the state at start (keys and ports stay)
Service names for faults: native-authorize native-session oauth-authorize oauth-token
  device-tokens apps deploy attestation market-artifacts market-submissions market-fetch
  deployment-nonce manifest installer installer-files webhook
)";
}

std::string RefuseControlRequest(const SimRequest& request) {
  if (!IsLoopbackPeer(request.peer)) return "control API answers loopback peers only";
  if (request.host != "127.0.0.1" && request.host != "localhost") {
    return "control API answers Host 127.0.0.1 or localhost only";
  }
  // Browsers add Origin to cross-origin fetches and to POSTs, while command-line and test clients
  // normally send none.
  if (!request.Header("origin").empty()) return "control API does not answer browser pages";
  return {};
}

SimResponse HandleControlRequest(ControlContext ctx, const SimRequest& request) {
  if (std::string refusal = RefuseControlRequest(request); !refusal.empty()) {
    return ErrorResponse(403, "forbidden", refusal);
  }
  SimState& s = ctx.state;
  const std::string& p = request.path;
  if (request.method == "GET") {
    if (p == "/control" || p == "/control/") {
      return {.status = 200,
              .headers = {{"Content-Type", "text/plain; charset=utf-8"}},
              .body = std::string(ControlApiSummary())};
    }
    // Held until the return, so the JSON is built from one unchanging state.
    std::lock_guard lock(s.mu);
    if (p == "/control/state") return JsonResponse(200, StateJson(s));
    if (p == "/control/webhooks") {
      json::Writer w;
      w.BeginObject();
      w.Key("deliveries");
      WriteWebhookDeliveries(w, s);
      w.EndObject();
      return JsonResponse(200, w.Take());
    }
    if (p == "/control/deployments" || p == "/control/submissions") {
      json::Writer w;
      w.BeginObject();
      if (p == "/control/deployments") {
        w.Key("deployments");
        WriteDeployments(w, s);
      } else {
        w.Key("submissions");
        WriteSubmissions(w, s);
      }
      w.EndObject();
      return JsonResponse(200, w.Take());
    }
    // A GET for a path that takes only POST ends here too, with 404 rather than 405.
    return ErrorResponse(404, "not_found", "unknown control path; GET /control lists them");
  }
  if (request.method != "POST") return ErrorResponse(405, "method_not_allowed", "GET or POST");
  json::Value body;
  // An empty body is accepted so that paths without fields, such as /control/reset, need none. An
  // array or a bare number is refused even though it parses.
  if (!request.body.empty()) {
    auto parsed = json::Parse(request.body);
    if (!parsed || parsed->kind != json::Kind::kObject) return Bad("body must be a JSON object");
    body = std::move(*parsed);
  }
  // Taken after parsing, so a large body does not hold up other users of the state. It stays held
  // through the handler and the building of its answer.
  std::lock_guard lock(s.mu);
  if (p == "/control/review") return SetReview(s, body);
  if (p == "/control/withdraw") return Withdraw(s, body);
  if (p == "/control/artifacts/forget") {
    s.artifacts.clear();
    return Ok();
  }
  if (p == "/control/fault") return ArmFault(s, body);
  if (p == "/control/faults/clear") {
    s.faults.Clear();
    return Ok();
  }
  if (p == "/control/sign-in") return SetSignIn(s, body);
  if (p == "/control/apps") return AddApp(s, body);
  if (p == "/control/webhook") return SetWebhookAnswer(s, body);
  if (p == "/control/device-tokens") return IssueTestDeviceToken(s, body);
  if (p == "/control/release") return ChangeRelease(s, ctx.identity, body);
  if (p == "/control/reset") {
    // The identity lives outside the state and is const here, so reseeding cannot replace the
    // keys; the version is the one given in the context, not one set by ChangeRelease.
    SeedState(s, ctx.identity, ctx.release_version);
    return Ok();
  }
  return ErrorResponse(404, "not_found", "unknown control path; GET /control lists them");
}

}  // namespace tavelund::sim
