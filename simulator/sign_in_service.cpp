// The browser sign-in of the sign-in service (native authorize and session exchange) and of the
// platform (OAuth authorize, token exchange, device tokens).
#include <charconv>

#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/time.h"
#include "simulator/service_handlers.h"
#include "simulator/sim_json.h"

namespace tavelund::sim {

namespace {

// Counted from the redirect that hands out the code; RedeemCode refuses it once the five minutes
// have passed.
constexpr auto kCodeLifetime = std::chrono::minutes(5);
// 168 hours, given both to the native sessions and to the platform sessions made below.
constexpr auto kSessionLifetime = std::chrono::hours(24 * 7);
constexpr std::string_view kNativeClientId = "velmora-launcher";

// Only a loopback callback of this machine may receive a code: anything else would hand codes to
// whatever address a crafted link names.
bool IsLoopbackCallback(std::string_view uri) {
  std::string_view rest;
  if (uri.starts_with("http://127.0.0.1:")) {
    // Both prefixes are 17 characters long, so what remains starts at the port in either branch.
    rest = uri.substr(17);
  } else if (uri.starts_with("http://localhost:")) {
    rest = uri.substr(17);
  } else {
    return false;
  }
  const std::size_t slash = rest.find('/');
  // The path must match to the last character, so a callback that already carries a query or
  // fragment is refused. WithQuery relies on this when it starts its parameters with '?'.
  if (slash == std::string_view::npos || rest.substr(slash) != "/callback") return false;
  const std::string_view port = rest.substr(0, slash);
  int value = 0;
  const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text has to be a plain decimal port: "80a" and "80@host" stop the parse early, an
  // empty port fails it, "-1" and "70000" fall outside the range, and "080" is refused for its
  // leading zero.
  return ec == std::errc{} && ptr == port.data() + port.size() && !port.starts_with('0') &&
         value > 0 && value <= 65535;
}

// Checks length and alphabet only; nothing is decoded. The '=' of padded Base64 is not in the
// alphabet and makes the check fail.
bool IsBase64UrlOfLength(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The title is escaped here, in both places it appears, but body_html goes in as it is. Callers
// must escape every value they put into it.
std::string Page(std::string_view title, std::string_view body_html) {
  return "<!doctype html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>" +
         HtmlEscape(title) +
         "</title></head><body style=\"font-family:sans-serif;max-width:32rem;margin:4rem "
         "auto;line-height:1.6\"><h1 style=\"font-size:1.4rem\">" +
         HtmlEscape(title) + "</h1>" + std::string(body_html) + "</body></html>";
}

// Appends the parameters in order, the first after '?' and the others after '&'. The address must
// not hold a query yet, or it would end up with a second '?'.
std::string WithQuery(std::string_view redirect_uri, const Fields& params) {
  std::string out(redirect_uri);
  char sep = '?';
  for (const auto& [key, value] : params) {
    out += sep;
    out += FormEncode(key) + "=" + FormEncode(value);
    sep = '&';
  }
  return out;
}

// Unknown text gives nullopt, which lets Authorize keep the outcome set in the state.
std::optional<AuthorizeOutcome> ParseOutcome(std::string_view text) {
  if (text == "approve") return AuthorizeOutcome::kApprove;
  if (text == "deny") return AuthorizeOutcome::kDeny;
  if (text == "error") return AuthorizeOutcome::kError;
  if (text == "page") return AuthorizeOutcome::kPage;
  return std::nullopt;
}

// Both authorize pages: check the request, then redirect to the loopback callback with a code
// (or an error), or show a page on which a person chooses.
SimResponse Authorize(ServiceContext ctx, const SimRequest& r, bool native) {
  const std::string redirect_uri = r.Query("redirect_uri");
  // This check comes before all others because every later error travels by redirect to this
  // address. An address that fails it gets a page instead, so nothing is sent there.
  if (!IsLoopbackCallback(redirect_uri)) {
    return HtmlResponse(400, Page("로그인 요청이 올바르지 않습니다",
                                  "<p>돌아갈 주소(redirect_uri)는 이 컴퓨터의 "
                                  "http://127.0.0.1:포트/callback 이어야 합니다.</p>"));
  }
  const std::string state = r.Query("state");
  // Reports an error to the callback rather than as a status of its own. The state goes back with
  // it so that the waiting client can match the answer to its request; an empty description is
  // left out.
  auto fail = [&](std::string_view error, std::string_view description) {
    Fields params = {{"error", std::string(error)}};
    if (!description.empty()) params.emplace_back("error_description", std::string(description));
    params.emplace_back("state", state);
    return RedirectResponse(WithQuery(redirect_uri, params));
  };
  if (state.empty()) return fail("invalid_request", "state가 없습니다");
  // The challenge is the SHA-256 of the verifier in unpadded URL-safe Base64: 32 bytes are 256
  // bits, which at 6 bits a character take 43 characters.
  if (r.Query("code_challenge_method") != "S256" ||
      !IsBase64UrlOfLength(r.Query("code_challenge"), 43)) {
    return fail("invalid_request", "PKCE(S256) code_challenge가 올바르지 않습니다");
  }
  if (native && r.Query("client_id") != kNativeClientId) {
    return fail("unauthorized_client", "알 수 없는 client_id입니다");
  }
  if (native && r.Query("provider").empty()) return fail("invalid_request", "provider가 없습니다");

  SimState& s = ctx.state;
  // The state supplies the default outcome and account; sim_outcome and sim_account in the query
  // override them for this one request without changing the state.
  AuthorizeOutcome outcome = s.authorize_outcome;
  if (const std::string chosen = r.Query("sim_outcome"); !chosen.empty()) {
    if (auto parsed = ParseOutcome(chosen)) outcome = *parsed;
  }
  std::int64_t account_id = s.sign_in_account;
  if (const std::string chosen = r.Query("sim_account"); !chosen.empty()) {
    // Text that does not start with a number leaves id at 0. An id with no account behind it is
    // ignored, and the default account stays.
    std::int64_t id = 0;
    std::from_chars(chosen.data(), chosen.data() + chosen.size(), id);
    if (s.accounts.contains(id)) account_id = id;
  }

  switch (outcome) {
    case AuthorizeOutcome::kDeny:
      return fail("access_denied", "");
    case AuthorizeOutcome::kError:
      return fail("server_error", "시뮬레이터가 로그인 오류를 돌려주었습니다");
    case AuthorizeOutcome::kPage: {
      // The links on the page lead back to this same handler with the full request, so the checks
      // above run again on the click. The old sim_outcome has to go: Query returns the first
      // match, so a leftover "page" would win over the appended choice and show the page again.
      Fields kept;
      for (const auto& field : r.query) {
        if (field.first != "sim_outcome") kept.push_back(field);
      }
      // At least the state parameter is among the kept fields, so base already contains '?' and
      // the links can add "&sim_outcome=" directly.
      const std::string base = WithQuery(r.path, kept);
      const Account& account = s.accounts.at(account_id);
      return HtmlResponse(
          200, Page("타벨룬드 시뮬레이터 로그인",
                    "<p>" + HtmlEscape(account.display_name) + " (" + HtmlEscape(account.email) +
                        ") 계정으로 에디터에 로그인할까요?</p><p><a id=\"approve\" href=\"" +
                        HtmlEscape(base + "&sim_outcome=approve") +
                        "\">승인</a> · <a id=\"deny\" href=\"" +
                        HtmlEscape(base + "&sim_outcome=deny") + "\">거부</a></p>"));
    }
    case AuthorizeOutcome::kApprove:
      break;
  }
  const std::string code = RandomToken("", 24);
  // Stores what the exchange is checked against later. The native flag ties the code to its flow:
  // a code from one authorize page cannot be redeemed at the other flow's exchange.
  s.codes[code] = {.native = native,
                   .code_challenge = r.Query("code_challenge"),
                   .redirect_uri = redirect_uri,
                   .client_id = r.Query("client_id"),
                   .account_id = account_id,
                   .expires = Clock::now() + kCodeLifetime};
  return RedirectResponse(WithQuery(redirect_uri, {{"code", code}, {"state", state}}));
}

// Takes the code out of the table (a code is good for one exchange, right or wrong) and checks
// it against the verifier.
std::optional<PendingCode> RedeemCode(SimState& s, const std::string& code,
                                      const std::string& verifier, bool native) {
  auto it = s.codes.find(code);
  if (it == s.codes.end()) return std::nullopt;
  PendingCode pending = it->second;
  s.codes.erase(it);
  if (pending.native != native || pending.expires < Clock::now()) return std::nullopt;
  // PKCE allows verifiers of 43 to 128 characters.
  if (verifier.size() < 43 || verifier.size() > 128) return std::nullopt;
  // Hashes the verifier and encodes it the way the client built its challenge. Base64Url must get
  // the raw digest from Sha256, not the hexadecimal form.
  if (Base64Url(Sha256(verifier)) != pending.code_challenge) return std::nullopt;
  return pending;
}

// One answer for every failed exchange, so the client does not learn whether the code was unknown,
// expired or did not fit the verifier.
SimResponse InvalidGrant() {
  return ErrorResponse(400, "invalid_grant", "인증 코드가 유효하지 않거나 이미 사용되었습니다");
}

}  // namespace

// Writes one complete object, so a caller inside an object must have written the key first. The
// display name goes out under both "display_name" and "name".
void WriteAccount(json::Writer& w, const Account& a) {
  w.BeginObject();
  w.Key("id");
  w.Int(a.id);
  w.Key("email");
  w.String(a.email);
  w.Key("display_name");
  w.String(a.display_name);
  w.Key("name");
  w.String(a.display_name);
  w.Key("school_name");
  w.String(a.school_name);
  w.Key("creator_nickname");
  w.String(a.creator_nickname);
  w.Key("avatar_preset");
  w.String(a.avatar_preset);
  w.Key("role");
  w.String(a.role);
  w.EndObject();
}

SimResponse NativeAuthorize(ServiceContext ctx, const SimRequest& request) {
  return Authorize(ctx, request, true);
}

SimResponse OAuthAuthorize(ServiceContext ctx, const SimRequest& request,
                           std::string_view provider) {
  // The provider has to be a single non-empty path segment. It is checked here and not passed on,
  // so the rest of the flow is the same for each provider.
  if (provider.empty() || provider.find('/') != std::string_view::npos) {
    return HtmlResponse(404, Page("알 수 없는 로그인 제공자입니다", ""));
  }
  return Authorize(ctx, request, false);
}

SimResponse NativeSession(ServiceContext ctx, const SimRequest& request) {
  auto body = json::Parse(request.body);
  if (!body || body->kind != json::Kind::kObject) {
    return ErrorResponse(400, "invalid_request", "요청 본문이 JSON 객체가 아닙니다");
  }
  // Missing or mistyped members become "", which then fails in RedeemCode or in the comparison
  // below and ends in the same invalid_grant answer.
  const std::string code = GetString(*body, "code").value_or("");
  const std::string verifier = GetString(*body, "code_verifier").value_or("");
  std::optional<PendingCode> pending = RedeemCode(ctx.state, code, verifier, true);
  // The client must repeat the client_id and redirect_uri of its authorize request exactly. The
  // code is already gone by now, so a mismatch here also costs the client its code.
  if (!pending || GetString(*body, "client_id").value_or("") != pending->client_id ||
      GetString(*body, "redirect_uri").value_or("") != pending->redirect_uri) {
    return InvalidGrant();
  }
  // Taken once, so the expiry stored with the session and the one reported to the client agree.
  const auto expires = Clock::now() + kSessionLifetime;
  const std::string token = RandomToken("vls_", 32);
  ctx.state.native_sessions[token] = {.account_id = pending->account_id, .expires = expires};

  json::Writer w;
  w.BeginObject();
  w.Key("session_token");
  w.String(token);
  w.Key("csrf_token");
  w.String(RandomToken("", 18));
  w.Key("expires_at");
  w.String(core::FormatRFC3339UTC(expires));
  w.Key("account");
  WriteAccount(w, ctx.state.accounts.at(pending->account_id));
  w.EndObject();
  return JsonResponse(200, w.Take());
}

// The platform's counterpart of NativeSession: it redeems only codes issued with native false and
// answers with the session token alone. IssueDeviceToken later looks that token up among the
// platform sessions.
SimResponse OAuthToken(ServiceContext ctx, const SimRequest& request) {
  auto body = json::Parse(request.body);
  if (!body || body->kind != json::Kind::kObject) {
    return ErrorResponse(400, "invalid_request", "요청 본문이 JSON 객체가 아닙니다");
  }
  std::optional<PendingCode> pending =
      RedeemCode(ctx.state, GetString(*body, "code").value_or(""),
                 GetString(*body, "code_verifier").value_or(""), false);
  if (!pending) return InvalidGrant();
  const std::string token = RandomToken("tvs_", 32);
  ctx.state.platform_sessions[token] = {.account_id = pending->account_id,
                                        .expires = Clock::now() + kSessionLifetime};
  json::Writer w;
  w.BeginObject();
  w.Key("session_token");
  w.String(token);
  w.EndObject();
  return JsonResponse(200, w.Take());
}

SimResponse IssueDeviceToken(ServiceContext ctx, const SimRequest& request) {
  SimState& s = ctx.state;
  // The session is checked before the body is read, so a caller who is not signed in gets 401 even
  // when the body is malformed too.
  auto session = s.platform_sessions.find(request.Cookie("tv_session"));
  if (session == s.platform_sessions.end() || session->second.expires < Clock::now()) {
    return ErrorResponse(401, "session_invalid", "로그인 세션이 유효하지 않습니다");
  }
  auto body = json::Parse(request.body);
  if (!body || body->kind != json::Kind::kObject) {
    return ErrorResponse(400, "invalid_request", "요청 본문이 JSON 객체가 아닙니다");
  }
  const std::string name = GetString(*body, "name").value_or("");
  // An absent value, a string or a fraction such as 30.5 becomes 0 and is refused by the range
  // check below.
  const std::int64_t ttl_days = GetInt(*body, "ttl_days").value_or(0);
  const json::Value* scopes = Get(*body, "scopes");
  // Only the exact list ["deploy"] passes; an empty list, a second scope or a repeated "deploy" is
  // refused.
  const bool deploy_only = scopes != nullptr && scopes->kind == json::Kind::kArray &&
                           scopes->items.size() == 1 &&
                           scopes->items[0].kind == json::Kind::kString &&
                           scopes->items[0].text == "deploy";
  // The name is limited in bytes, not characters: at three UTF-8 bytes per Hangul syllable, 200
  // bytes hold 66 of them.
  if (name.empty() || name.size() > 200 || ttl_days < 1 || ttl_days > 365 || !deploy_only) {
    return ErrorResponse(400, "invalid_request",
                         "name, scopes([\"deploy\"]), ttl_days(1~365)를 확인해 주세요");
  }
  // The range check has to come first, as it keeps this product small: 365 days give 8760 hours.
  const auto expires = Clock::now() + std::chrono::hours(24 * ttl_days);
  const std::string token = RandomToken("tvt_", 32);
  s.device_tokens[token] = {.account_id = session->second.account_id,
                            .name = name,
                            .scopes = {"deploy"},
                            .expires = expires};
  json::Writer w;
  w.BeginObject();
  w.Key("token");
  w.String(token);
  w.Key("name");
  w.String(name);
  w.Key("scopes");
  w.BeginArray();
  w.String("deploy");
  w.EndArray();
  w.Key("expires_at");
  w.String(core::FormatRFC3339UTC(expires));
  w.EndObject();
  return JsonResponse(201, w.Take());
}

}  // namespace tavelund::sim
