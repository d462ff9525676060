// The hosting platform's launcher API: the teacher's apps, deploys and deployment attestations,
// all behind a device token.
#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "simulator/service_handlers.h"
#include "simulator/sim_json.h"

namespace tavelund::sim {

namespace {

// An attestation issued at 12:00:00 carries an exp of 12:05:00, 300 seconds after its iat.
constexpr auto kAttestationLifetime = std::chrono::minutes(5);

// The account a valid device token belongs to.
std::optional<std::int64_t> DeviceAccount(const SimState& s, const SimRequest& request) {
  auto it = s.device_tokens.find(request.BearerToken());
  // The comparison is strict, so a token still counts at the exact instant it expires.
  if (it == s.device_tokens.end() || it->second.expires < Clock::now()) return std::nullopt;
  return it->second.account_id;
}

// Deploy refuses in the same shape it succeeds in: published, reason_code and reason are present
// both ways, so a client reads one format. The other handlers here use ErrorResponse instead.
SimResponse DeployRefusal(int status, std::string_view code, std::string_view reason) {
  json::Writer w;
  w.BeginObject();
  w.Key("published");
  w.Bool(false);
  w.Key("reason_code");
  w.String(code);
  w.Key("reason");
  w.String(reason);
  w.EndObject();
  return JsonResponse(status, w.Take());
}

// Looks at the first four bytes alone: a local file header, or the end-of-directory record with
// which an empty archive begins. The rest of the archive is not parsed.
bool LooksLikeZip(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

// Accepts 16 to 256 characters of the unpadded base64url alphabet. The relay's nonces have to fit
// this, because Attest copies them into the claims.
bool IsNonce(std::string_view nonce) {
  if (nonce.size() < 16 || nonce.size() > 256) return false;
  for (const char c : nonce) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Drops the fraction of a second. iat and exp come from the same instant plus whole minutes, so
// they stay exactly 300 apart.
std::int64_t UnixSeconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

SimResponse ListApps(ServiceContext ctx, const SimRequest& request) {
  const std::optional<std::int64_t> account = DeviceAccount(ctx.state, request);
  if (!account) return ErrorResponse(401, "unauthorized", "기기 토큰이 유효하지 않습니다");
  json::Writer w;
  w.BeginObject();
  w.Key("apps");
  w.BeginArray();
  for (const auto& [id, app] : ctx.state.apps) {
    // The map holds the apps of all accounts, so this filter is what limits the list to the
    // caller. An account without apps gets an empty array, not an error.
    if (app.account_id != *account) continue;
    w.BeginObject();
    w.Key("id");
    w.Int(app.id);
    w.Key("title");
    w.String(app.title);
    w.Key("slug");
    w.String(app.slug);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return JsonResponse(200, w.Take());
}

// Checks run from caller to content: token, app, owner, media type, archive. No revision is
// recorded until the last one passes, so a refused deploy leaves the live revision as it was.
SimResponse Deploy(ServiceContext ctx, const SimRequest& request, std::int64_t app_id) {
  SimState& s = ctx.state;
  const std::optional<std::int64_t> account = DeviceAccount(s, request);
  if (!account) return DeployRefusal(401, "unauthorized", "기기 토큰이 유효하지 않습니다");
  auto app = s.apps.find(app_id);
  if (app == s.apps.end()) return DeployRefusal(404, "app_not_found", "앱을 찾을 수 없습니다");
  if (app->second.account_id != *account) {
    return DeployRefusal(403, "forbidden", "이 계정의 앱이 아닙니다");
  }
  // The whole header value is compared, so a value with parameters after the type is refused too.
  if (request.Header("content-type") != "application/zip") {
    return DeployRefusal(415, "unsupported_media_type", "zip 파일(application/zip)만 받습니다");
  }
  if (!LooksLikeZip(request.body)) {
    return DeployRefusal(400, "invalid_archive", "zip 파일이 아닙니다");
  }
  // The first deploy of an app creates its empty list here. seq is the list size plus one: 1 for
  // the first deploy, 4 when three are stored. It stays unique as long as revisions are appended
  // and not removed.
  std::vector<Revision>& revisions = s.revisions[app_id];
  Revision revision;
  revision.seq = static_cast<int>(revisions.size()) + 1;
  revision.artifact_sha256 = Sha256Hex(request.body);
  // The digest covers app id and seq besides the archive hash. For app 7 at seq 3 the hashed text
  // is "7/3/" plus that hash, so deploying the same archive again still gives a new digest.
  revision.digest = "sha256:" + Sha256Hex(std::to_string(app_id) + "/" +
                                          std::to_string(revision.seq) + "/" +
                                          revision.artifact_sha256);
  // Built from the slug alone, so successive revisions of an app share one address.
  revision.url = "https://" + std::string(kPlatformHost) + "/apps/" + app->second.slug + "/";
  revision.size = static_cast<std::int64_t>(request.body.size());
  revision.workspace = request.Query("workspace");
  revision.deployed_at = Clock::now();
  revisions.push_back(revision);

  json::Writer w;
  w.BeginObject();
  w.Key("published");
  w.Bool(true);
  w.Key("url");
  w.String(revision.url);
  w.Key("reason_code");
  w.String("");
  w.Key("reason");
  w.String("");
  w.Key("revision");
  w.BeginObject();
  w.Key("seq");
  w.Int(revision.seq);
  w.Key("digest");
  w.String(revision.digest);
  w.EndObject();
  w.EndObject();
  return JsonResponse(200, w.Take());
}

// Signs a statement about the app's latest revision, bound to a nonce from the caller. The relay's
// VerifyLink reads these claims back by name, so the names and value formats on both sides must
// change together.
SimResponse Attest(ServiceContext ctx, const SimRequest& request, std::int64_t app_id) {
  SimState& s = ctx.state;
  const std::optional<std::int64_t> account = DeviceAccount(s, request);
  if (!account) return ErrorResponse(401, "unauthorized", "기기 토큰이 유효하지 않습니다");
  auto app = s.apps.find(app_id);
  if (app == s.apps.end()) return ErrorResponse(404, "app_not_found", "앱을 찾을 수 없습니다");
  if (app->second.account_id != *account) {
    return ErrorResponse(403, "forbidden", "이 계정의 앱이 아닙니다");
  }
  auto body = json::Parse(request.body);
  // A body that does not parse and a missing nonce both become the empty string, which IsNonce
  // refuses for being shorter than 16.
  const std::string nonce = body ? GetString(*body, "nonce").value_or("") : "";
  if (!IsNonce(nonce)) return ErrorResponse(400, "invalid_nonce", "nonce 형식이 올바르지 않습니다");
  const Revision* revision = LatestRevision(s, app_id);
  if (revision == nullptr) {
    return ErrorResponse(409, "not_published", "게시된 배포가 없습니다");
  }
  const auto now = Clock::now();
  const auto expires = now + kAttestationLifetime;

  json::Writer header;
  header.BeginObject();
  header.Key("alg");
  header.String("EdDSA");
  header.Key("typ");
  header.String("JWT");
  header.Key("kid");
  header.String("sim-attestation");
  header.EndObject();

  json::Writer claims;
  claims.BeginObject();
  claims.Key("iss");
  claims.String("https://" + std::string(kPlatformHost));
  claims.Key("sub");
  // Written as decimal text, since VerifyLink compares it as a string with the relay's own account
  // id.
  claims.String(std::to_string(*account));
  claims.Key("app_id");
  claims.Int(app_id);
  claims.Key("seq");
  claims.Int(revision->seq);
  claims.Key("digest");
  claims.String(revision->digest);
  claims.Key("url");
  claims.String(revision->url);
  claims.Key("artifact_sha256");
  claims.String(revision->artifact_sha256);
  claims.Key("nonce");
  claims.String(nonce);
  claims.Key("iat");
  claims.Int(UnixSeconds(now));
  claims.Key("exp");
  claims.Int(UnixSeconds(expires));
  claims.EndObject();

  // Compact JWT form: the signature covers the two encoded parts and the dot between them, not the
  // raw JSON. VerifyLink checks the same bytes by cutting the token before its second dot.
  const std::string signing_input = Base64Url(header.text()) + "." + Base64Url(claims.text());
  const std::string token =
      signing_input + "." + Base64Url(ctx.identity.attestation_key.Sign(signing_input));

  json::Writer w;
  w.BeginObject();
  w.Key("attestation");
  w.String(token);
  w.Key("expires_at");
  // The same instant as the exp claim, given in the reply so that a client need not decode the
  // token.
  w.String(core::FormatRFC3339UTC(expires));
  w.EndObject();
  return JsonResponse(200, w.Take());
}

}  // namespace tavelund::sim
