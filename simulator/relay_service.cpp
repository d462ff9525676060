// The marketplace relay: artifacts, submissions (new and updated), the teacher's own submission,
// and the nonces that bind a deployment attestation to one submission.
#include <sodium.h>

#include <algorithm>
#include <array>

#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/strings.h"
#include "core/time.h"
#include "simulator/service_handlers.h"
#include "simulator/sim_json.h"

namespace tavelund::sim {

namespace {

// 50 x 1,048,576 = 52,428,800 bytes. An upload of exactly this size is still accepted.
constexpr std::size_t kMaxArtifactBytes = 50u << 20;
constexpr auto kNonceLifetime = std::chrono::minutes(5);

// Members of a submission that only the relay sets; what a client sends under these is ignored.
constexpr std::array<std::string_view, 14> kServerOwned = {
    "id",        "status",      "reviewComment", "reviewedAt",    "submittedAt",
    "serverVerification",       "authorUserId",  "downloads",     "revenue",
    "submissionRequestId",      "submissionRequestDigest",        "artifactId",
    "isUpdate",  "expected"};

// The match is exact and case-sensitive. ClientMembers filters with it, and SubmissionJson relies
// on that filter: a key that the relay writes itself but that is absent from the list could appear
// twice in the output object.
bool IsServerOwned(std::string_view key) {
  return std::find(kServerOwned.begin(), kServerOwned.end(), key) != kServerOwned.end();
}

// Looks in the native sessions, not in the device tokens that the platform handlers use, so the
// two kinds of credential are kept apart. Gives nothing for an unknown or expired session.
std::optional<std::int64_t> RelayAccount(const SimState& s, const SimRequest& request) {
  auto it = s.native_sessions.find(request.BearerToken());
  if (it == s.native_sessions.end() || it->second.expires < Clock::now()) return std::nullopt;
  return it->second.account_id;
}

SimResponse SignInRequired() {
  return ErrorResponse(401, "authentication_required", "로그인이 필요합니다");
}

bool LooksLikeZip(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

// Keeps the name a single path component: no separators, no NUL and neither dot name. The explicit
// length 3 matters because the literal ends in a NUL that a plain C string would drop. The limit
// of 200 counts bytes, so at three UTF-8 bytes per Hangul syllable about 66 syllables fit.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Splices SubmissionJson's text in unescaped, so that function must return one complete JSON
// object.
SimResponse SubmissionReply(int status, const Submission& submission) {
  return JsonResponse(status, "{\"success\":true,\"submission\":" + SubmissionJson(submission) + "}");
}

// Checks a deployment link's attestation: our platform's signature, a live nonce this relay gave
// the same teacher (used up here), claims that match the platform's live revision, and the
// submission's artifact being exactly the deployed archive. On success gives the link.
struct LinkCheck {
  // Set on success only; callers test this member and read code when it is empty.
  std::optional<LinkedDeployment> link;
  std::string code;  // why not, for the 400 answer
};

// bound_sha256 is the hash the relay computed for the uploaded artifact, not a value from the
// request. The order matters: claims are used only after the signature holds, and the nonce is
// spent before the remaining claims are compared.
LinkCheck VerifyLink(ServiceContext ctx, const json::Value& link, std::int64_t account,
                     const std::string& bound_sha256) {
  SimState& s = ctx.state;
  const std::string token = GetString(link, "attestation").value_or("");
  const std::size_t first = token.find('.');
  // A token needs exactly two dots. For "a.b.c" first is 1 and second is 3; with one dot second is
  // npos, and a third dot is caught by the search after second.
  const std::size_t second = first == std::string::npos ? first : token.find('.', first + 1);
  if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
    return {.code = "attestation_invalid"};
  }
  auto signature = DecodeBase64Url(std::string_view(token).substr(second + 1));
  // For "a.b.c" this takes one character from position 2, the claims. The header part is not
  // decoded: the algorithm and key are fixed here, whatever the header says.
  auto claims_text = DecodeBase64Url(std::string_view(token).substr(first + 1, second - first - 1));
  // The verify call below takes no signature length and reads crypto_sign_BYTES bytes, so a
  // shorter signature must be turned away first.
  if (!signature || !claims_text || signature->size() != crypto_sign_BYTES) {
    return {.code = "attestation_invalid"};
  }
  // The signed bytes are the encoded text as received. Re-encoding the decoded claims could give
  // different bytes and fail a good signature.
  const std::string signing_input = token.substr(0, second);
  if (crypto_sign_verify_detached(
          reinterpret_cast<const unsigned char*>(signature->data()),
          reinterpret_cast<const unsigned char*>(signing_input.data()), signing_input.size(),
          ctx.identity.attestation_key.public_key().data()) != 0) {
    return {.code = "attestation_invalid"};
  }
  auto claims = json::Parse(*claims_text);
  if (!claims) return {.code = "attestation_invalid"};
  const std::string nonce = GetString(*claims, "nonce").value_or("");
  auto issued = s.nonces.find(nonce);
  // A nonce issued to another teacher gets the same answer as an unknown one and is not erased, so
  // its owner can still use it.
  if (issued == s.nonces.end() || issued->second.owner != account) {
    return {.code = "attestation_nonce_unknown"};
  }
  // Read before the erase, which invalidates the iterator.
  const bool nonce_expired = issued->second.expires < Clock::now();
  // From here the nonce is gone even if a later check refuses the link. Another try then needs a
  // new nonce and a new attestation for it.
  s.nonces.erase(issued);
  const std::int64_t exp = GetInt(*claims, "exp").value_or(0);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  // Both limits apply: the relay's five minutes from issuing the nonce and the platform's exp. A
  // missing exp was read as 0 and so counts as expired.
  if (nonce_expired || exp < now) return {.code = "attestation_expired"};

  const std::int64_t app_id = GetInt(*claims, "app_id").value_or(0);
  const std::int64_t seq = GetInt(*claims, "seq").value_or(0);
  const std::string digest = GetString(*claims, "digest").value_or("");
  if (GetString(*claims, "sub").value_or("") != std::to_string(account)) {
    return {.code = "attestation_account_mismatch"};
  }
  const Revision* live = LatestRevision(s, app_id);
  // The attestation must describe the revision that is live now. If it was signed for seq 3 and
  // the app has been deployed again since, live is seq 4 and the teacher has to attest anew.
  if (live == nullptr || live->seq != seq || live->digest != digest) {
    return {.code = "attestation_stale"};
  }
  // Ties the two uploads together: the archive given to the relay must have the same hash as the
  // one deployed. Lower-casing makes the hex comparison independent of letter case.
  if (core::ToLowerAscii(live->artifact_sha256) != core::ToLowerAscii(bound_sha256)) {
    return {.code = "attestation_artifact_mismatch"};
  }
  // The link as the client describes it must be what the platform signed.
  if (GetInt(link, "appId").value_or(0) != app_id || GetInt(link, "seq").value_or(0) != seq ||
      GetString(link, "digest").value_or("") != digest) {
    return {.code = "attestation_mismatch"};
  }
  // seq already equals the live revision's number, so narrowing it to int loses nothing. The full
  // token is kept because UpdateSubmission recognizes an unchanged link by it.
  return {.link = LinkedDeployment{.app_id = app_id,
                                   .seq = static_cast<int>(seq),
                                   .digest = digest,
                                   .url = live->url,
                                   .attestation = token}};
}

// Keeps the client's remaining members in their order, including ones the relay knows nothing
// about, so they come back in SubmissionJson.
std::vector<json::Member> ClientMembers(const json::Value& body) {
  std::vector<json::Member> kept;
  for (const json::Member& member : body.members) {
    if (!IsServerOwned(member.key)) kept.push_back(member);
  }
  return kept;
}

// Both conditions must hold, and a missing member counts as free.
// {"pricing":"free","priceAmount":1000} is therefore refused, while a body with neither member
// passes.
bool IsFree(const json::Value& body) {
  return GetString(body, "pricing").value_or("free") == "free" &&
         GetInt(body, "priceAmount").value_or(0) == 0;
}

// The checks a new record and an update share. Gives the answer to refuse with, if any.
std::optional<SimResponse> CheckRecord(const json::Value& body) {
  if (!IsFree(body)) {
    return ErrorResponse(400, "paid_pilot_unavailable", "무료 파일럿에서는 무료 출품만 가능합니다");
  }
  // A title made of whitespace alone counts as missing.
  if (core::TrimSpace(GetString(body, "title").value_or("")).empty()) {
    return ErrorResponse(400, "title_required", "출품 제목이 없습니다");
  }
  if (const json::Value* copyright = Get(body, "copyright");
      copyright != nullptr && copyright->kind != json::Kind::kObject) {
    return ErrorResponse(400, "copyright_invalid", "저작권 신고는 객체여야 합니다");
  }
  return std::nullopt;
}

// Stores nothing until every check has passed. The one lasting effect a refusal can have is a
// nonce spent by VerifyLink.
SimResponse CreateSubmission(ServiceContext ctx, const json::Value& body, std::int64_t account,
                             const std::string& id) {
  SimState& s = ctx.state;
  // The client chooses the id, so it may already be taken. Ownership is tested first, so another
  // account learns neither the status nor whether the entry was withdrawn. The owner gets a 409 in
  // both remaining cases, and the stored entry is not touched.
  if (auto it = s.submissions.find(id); it != s.submissions.end()) {
    if (it->second.owner != account) {
      return ErrorResponse(403, "not_submission_owner", "다른 계정의 출품입니다");
    }
    if (it->second.status == "withdrawn") {
      return ErrorResponse(409, "submission_withdrawn", "철회된 출품입니다");
    }
    return ErrorResponse(409, "idempotency_conflict", "이미 접수된 출품입니다");
  }
  const std::string request_id = GetString(body, "submissionRequestId").value_or("");
  if (request_id.empty()) {
    return ErrorResponse(400, "invalid_request", "submissionRequestId가 없습니다");
  }
  if (auto refused = CheckRecord(body)) return *refused;
  const std::string artifact_id = GetString(body, "artifactId").value_or("");
  if (artifact_id.empty()) return ErrorResponse(400, "artifact_required", "파일이 없습니다");
  auto artifact = s.artifacts.find(artifact_id);
  // An unknown artifact and another teacher's artifact get the same answer.
  if (artifact == s.artifacts.end() || artifact->second.owner != account) {
    return ErrorResponse(400, "artifact_not_owned", "이 계정이 올린 파일이 아닙니다");
  }
  Submission submission;
  // Checked last on purpose of order: a missing title or a wrong artifact is refused before
  // VerifyLink can use up the nonce, so the client can correct the body and send the same
  // attestation again.
  if (const json::Value* link = Get(body, "sourceDeployment"); link != nullptr) {
    LinkCheck check = VerifyLink(ctx, *link, account, artifact->second.sha256);
    if (!check.link) return ErrorResponse(400, check.code, "배포 증명을 확인하지 못했습니다");
    submission.deployment = std::move(check.link);
  }
  submission.id = id;
  submission.owner = account;
  submission.request_id = request_id;
  submission.artifact_id = artifact_id;
  submission.bound_sha256 = artifact->second.sha256;
  submission.submitted_at = core::FormatRFC3339UTC(Clock::now());
  submission.client_members = ClientMembers(body);
  // The map and the order list must grow together. The lookup at the top has already ruled out a
  // stored id, so this assignment does not overwrite an entry and the id is appended once.
  s.submissions[id] = submission;
  s.submission_order.push_back(id);
  return SubmissionReply(201, submission);
}

// Changes the client's members, the link and possibly the status. The artifact stays the one bound
// at creation: an artifactId in the body is not read here, and ClientMembers drops it.
SimResponse UpdateSubmission(ServiceContext ctx, const json::Value& body, std::int64_t account,
                             const std::string& id) {
  SimState& s = ctx.state;
  auto it = s.submissions.find(id);
  if (it == s.submissions.end()) return ErrorResponse(404, "not_found", "출품을 찾지 못했습니다");
  Submission& submission = it->second;
  if (submission.owner != account) {
    return ErrorResponse(403, "not_submission_owner", "다른 계정의 출품입니다");
  }
  if (submission.status == "withdrawn") {
    return ErrorResponse(409, "submission_withdrawn", "철회된 출품입니다");
  }
  // The client states what it believes it is changing. expected.status is required and
  // artifactSha256 is compared only if sent. A client that still expects "pending" after the entry
  // became "rejected" gets a 409 and has to fetch it again.
  const json::Value* expected = Get(body, "expected");
  const bool status_matches =
      expected != nullptr && GetString(*expected, "status").value_or("") == submission.status;
  const std::optional<std::string> expected_sha =
      expected != nullptr ? GetString(*expected, "artifactSha256") : std::nullopt;
  if (!status_matches || (expected_sha && core::ToLowerAscii(*expected_sha) !=
                                              core::ToLowerAscii(submission.bound_sha256))) {
    return ErrorResponse(409, "precondition_failed", "출품이 그 사이 바뀌었습니다");
  }
  if (auto refused = CheckRecord(body)) return *refused;
  // Works on a copy, because submission refers to the stored entry and a refused link must leave
  // it unchanged. A body without sourceDeployment keeps the earlier link.
  std::optional<LinkedDeployment> deployment = submission.deployment;
  if (const json::Value* link = Get(body, "sourceDeployment"); link != nullptr) {
    const std::string token = GetString(*link, "attestation").value_or("");
    // An update sends an earlier link back unchanged; only a new one is verified (its nonce is
    // spent once).
    if (!submission.deployment || token != submission.deployment->attestation) {
      // Reached for a first link or a changed token. Skipping this for an unchanged token also
      // lets it be sent back after its five minutes are over.
      LinkCheck check = VerifyLink(ctx, *link, account, submission.bound_sha256);
      if (!check.link) return ErrorResponse(400, check.code, "배포 증명을 확인하지 못했습니다");
      deployment = std::move(check.link);
    }
  }
  // No check can refuse from here on, so the stored entry changes as a whole or not at all.
  submission.deployment = std::move(deployment);
  // Replaces the set instead of merging it: a member sent earlier but left out of this body
  // disappears.
  submission.client_members = ClientMembers(body);
  // Editing an entry that was sent back puts it in the review queue again. Clearing both texts
  // also removes them from the reply, since SubmissionJson omits them when empty. Other statuses
  // stay as they are.
  if (submission.status == "rejected" || submission.status == "revision_requested") {
    submission.status = "pending";
    submission.review_comment.clear();
    submission.reviewed_at.clear();
  }
  return SubmissionReply(200, submission);
}

}  // namespace

// Writes the client's members between the id and the relay's own fields. Their keys were filtered
// by ClientMembers when stored, so they do not collide with the fixed keys.
std::string SubmissionJson(const Submission& sub) {
  json::Writer w;
  w.BeginObject();
  w.Key("id");
  w.String(sub.id);
  for (const json::Member& member : sub.client_members) {
    w.Key(member.key);
    w.Document(member.value);
  }
  w.Key("submissionRequestId");
  w.String(sub.request_id);
  w.Key("artifactId");
  w.String(sub.artifact_id);
  w.Key("authorUserId");
  w.Int(sub.owner);
  w.Key("status");
  w.String(sub.status);
  if (!sub.review_comment.empty()) {
    w.Key("reviewComment");
    w.String(sub.review_comment);
  }
  if (!sub.reviewed_at.empty()) {
    w.Key("reviewedAt");
    w.String(sub.reviewed_at);
  }
  w.Key("submittedAt");
  w.String(sub.submitted_at);
  w.Key("downloads");
  w.Int(0);
  w.Key("revenue");
  w.Int(0);
  w.Key("serverVerification");
  w.BeginObject();
  w.Key("boundSha256");
  w.String(sub.bound_sha256);
  // Shows the link as verified, not as the client described it. It remains after an update that
  // carried no sourceDeployment, although that member is then missing from the client's part. The
  // token itself is not written here.
  if (sub.deployment) {
    w.Key("deployment");
    w.BeginObject();
    w.Key("appId");
    w.Int(sub.deployment->app_id);
    w.Key("seq");
    w.Int(sub.deployment->seq);
    w.Key("digest");
    w.String(sub.deployment->digest);
    w.Key("url");
    w.String(sub.deployment->url);
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  return w.Take();
}

// Cheap checks on session, headers and size come before the archive is hashed. The returned id is
// what CreateSubmission expects as artifactId, from the same account.
SimResponse UploadArtifact(ServiceContext ctx, const SimRequest& request) {
  const std::optional<std::int64_t> account = RelayAccount(ctx.state, request);
  if (!account) return SignInRequired();
  if (request.Header("content-type") != "application/octet-stream") {
    return ErrorResponse(415, "unsupported_media_type", "application/octet-stream만 받습니다");
  }
  // The name arrives percent-encoded. It must be decoded before the check, or "a%2Fb" would pass
  // as plain and then turn into "a/b".
  const std::string file_name = PercentDecode(request.Header("x-file-name"), false);
  if (!IsPlainFileName(file_name)) {
    return ErrorResponse(400, "invalid_file_name", "X-File-Name이 올바른 파일 이름이 아닙니다");
  }
  if (request.body.empty()) return ErrorResponse(400, "artifact_empty", "빈 파일입니다");
  if (request.body.size() > kMaxArtifactBytes) {
    return ErrorResponse(413, "artifact_too_large", "파일이 너무 큽니다");
  }
  if (!LooksLikeZip(request.body)) return ErrorResponse(400, "invalid_archive", "zip 파일이 아닙니다");
  // Uploading the same archive twice gives two artifacts with different ids and the same sha256.
  Artifact artifact{.id = RandomToken("art_", 12),
                    .owner = *account,
                    .sha256 = Sha256Hex(request.body),
                    .size = static_cast<std::int64_t>(request.body.size()),
                    .file_name = file_name};
  ctx.state.artifacts[artifact.id] = artifact;
  json::Writer w;
  w.BeginObject();
  w.Key("success");
  w.Bool(true);
  w.Key("artifact");
  w.BeginObject();
  w.Key("id");
  w.String(artifact.id);
  w.Key("sha256");
  w.String(artifact.sha256);
  w.Key("size");
  w.Int(artifact.size);
  w.Key("fileName");
  w.String(artifact.file_name);
  w.EndObject();
  w.EndObject();
  return JsonResponse(201, w.Take());
}

// First step of linking a deployment: the client passes this nonce to the platform's Attest, which
// signs it into the token, and VerifyLink accepts it once, from the same account.
SimResponse IssueDeploymentNonce(ServiceContext ctx, const SimRequest& request) {
  const std::optional<std::int64_t> account = RelayAccount(ctx.state, request);
  if (!account) return SignInRequired();
  const auto expires = Clock::now() + kNonceLifetime;
  // Has to satisfy IsNonce on the platform side, or Attest would answer invalid_nonce.
  const std::string nonce = RandomToken("", 24);
  ctx.state.nonces[nonce] = {.owner = *account, .expires = expires};
  json::Writer w;
  w.BeginObject();
  w.Key("nonce");
  w.String(nonce);
  w.Key("expires_at");
  w.String(core::FormatRFC3339UTC(expires));
  w.EndObject();
  return JsonResponse(200, w.Take());
}

SimResponse FetchSubmission(ServiceContext ctx, const SimRequest& request) {
  const std::optional<std::int64_t> account = RelayAccount(ctx.state, request);
  if (!account) return SignInRequired();
  if (request.Query("scope") != "mine") {
    return ErrorResponse(400, "invalid_request", "scope=mine만 지원합니다");
  }
  auto it = ctx.state.submissions.find(request.Query("id"));
  // Another teacher's entry is not "mine": it is answered as absent, revealing nothing.
  if (it == ctx.state.submissions.end() || it->second.owner != *account) {
    return ErrorResponse(404, "not_found", "출품을 찾지 못했습니다");
  }
  return SubmissionReply(200, it->second);
}

// Settles the session, the JSON kind and the id for both paths below, which take them as given and
// do not check them again.
SimResponse PostSubmission(ServiceContext ctx, const SimRequest& request) {
  const std::optional<std::int64_t> account = RelayAccount(ctx.state, request);
  if (!account) return SignInRequired();
  auto body = json::Parse(request.body);
  if (!body || body->kind != json::Kind::kObject) {
    return ErrorResponse(400, "invalid_request", "요청 본문이 JSON 객체가 아닙니다");
  }
  const std::string id = GetString(*body, "id").value_or("");
  // The limit is 100 bytes; a longer id gets the same answer as a missing one.
  if (id.empty() || id.size() > 100) return ErrorResponse(400, "invalid_request", "id가 없습니다");
  // A missing isUpdate means a new entry, so an update has to say so explicitly.
  if (GetBool(*body, "isUpdate").value_or(false)) {
    return UpdateSubmission(ctx, *body, *account, id);
  }
  return CreateSubmission(ctx, *body, *account, id);
}

}  // namespace tavelund::sim
