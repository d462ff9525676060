// The two requests of linking that follow the browser: the code for a session, the session for a
// device token.
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "core/http_failure_text.h"
#include "core/json.h"
#include "core/strings.h"
#include "deploy/device_link.h"
#include "deploy/device_token.h"

namespace tavelund::deploy {

namespace {

// 1 << 20 is 1,048,576 bytes, the most Post accepts as a reply body.
constexpr std::size_t kReplyLimit = 1 << 20;
// Applies to each request by itself; the deadline in the caller's context may end it sooner.
constexpr auto kRequestTimeout = std::chrono::seconds(30);

// The verifier lets the platform check that whoever redeems the code also began the sign-in, by
// hashing it and comparing it with the challenge from the authorize address.
struct SessionExchangeBody {
  std::string code;
  std::string code_verifier;
};
constexpr auto JsonFields(std::type_identity<SessionExchangeBody>) {
  return std::tuple{json::Field("code", &SessionExchangeBody::code),
                    json::Field("code_verifier", &SessionExchangeBody::code_verifier)};
}

struct SessionReply {
  std::string session_token;
};
constexpr auto JsonFields(std::type_identity<SessionReply>) {
  return std::tuple{json::Field("session_token", &SessionReply::session_token)};
}

// IssueDeviceToken sets only the name, so the defaults here are the scope and lifetime actually
// requested.
struct DeviceTokenRequest {
  std::string name;
  std::vector<std::string> scopes{"deploy"};
  int ttl_days = 120;
};
constexpr auto JsonFields(std::type_identity<DeviceTokenRequest>) {
  return std::tuple{json::Field("name", &DeviceTokenRequest::name),
                    json::Field("scopes", &DeviceTokenRequest::scopes),
                    json::Field("ttl_days", &DeviceTokenRequest::ttl_days)};
}

struct DeviceTokenReply {
  std::string token;
};
constexpr auto JsonFields(std::type_identity<DeviceTokenReply>) {
  return std::tuple{json::Field("token", &DeviceTokenReply::token)};
}

std::string Endpoint(std::string_view rootURL, std::string_view path) {
  while (!rootURL.empty() && rootURL.back() == '/') rootURL.remove_suffix(1);
  return std::string(rootURL) + std::string(path);
}

// One POST of linking. Redirects are answered as they are, never followed: the code, its verifier
// and the session cookie go to the platform's address and nowhere a reply points to.
core::Result<core::HttpResponse> Post(const core::Context& ctx,
                                      std::shared_ptr<core::HttpClient>& client, std::string url,
                                      std::string body,
                                      std::vector<std::pair<std::string, std::string>> headers) {
  // The client is taken by reference, so one created here is left in the caller's variable.
  if (!client) client = core::NewCurlHttpClient();
  core::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  request.body = std::move(body);
  request.timeout = kRequestTimeout;
  request.redirects = core::RedirectMode::kRefuse;
  request.body_limit = kReplyLimit;
  core::Result<core::HttpResponse> reply = client->Do(ctx, request);
  // Only a request that brought back no usable reply ends here; an HTTP error status is a reply,
  // and the callers judge it. An oversized body is told apart first because the platform did
  // answer, so it must not be reported as a failed connection.
  if (!reply) {
    // Told in Korean, without curl's English or the address.
    if (core::Is(reply.error(), core::ErrHttpBodyTooLarge)) return core::ExplainHttpFailure(reply.error());
    return core::Errorf("tavelund 에 연결하지 못했습니다: {}", core::ExplainHttpFailure(reply.error()));
  }
  return reply;
}

// 429 means too many requests, so like a 5xx it calls for trying later rather than signing in
// differently.
bool IsServerTrouble(int status) { return status >= 500 || status == 429; }

// A cookie value ends at a control character (a line break would even start a header of its
// own), so a session holding one cannot be what the platform issued.
bool HasControlCharacter(std::string_view text) {
  // With a signed char, bytes of UTF-8 text such as 0xED would be negative and pass for control
  // characters.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

core::Result<std::string> ExchangeTavelundSession(const core::Context& ctx,
                                                  std::shared_ptr<core::HttpClient> client,
                                                  std::string_view rootURL, std::string_view code,
                                                  std::string_view codeVerifier) {
  const core::HttpResponse reply =
      TRY(Post(ctx, client, Endpoint(rootURL, "/api/auth/oauth/token"),
               json::Write(SessionExchangeBody{.code = std::string(code),
                                               .code_verifier = std::string(codeVerifier)}),
               {}));
  // The particular statuses must be tested before the general one below, which would otherwise
  // report a 404 or a 503 as a link that was not approved.
  if (reply.status == 404) return ErrAutoLinkUnavailable;
  if (IsServerTrouble(reply.status)) {
    return core::Errorf("{} (HTTP {})", ErrLinkServerUnavailable, reply.status);
  }
  // Since redirects are not followed, a 302 also ends here.
  if (reply.status != 200) return core::Errorf("{} (HTTP {})", ErrLinkNotApproved, reply.status);
  SessionReply session;
  if (json::Read(reply.body, session)) {
    return core::Error::New("tavelund 응답을 해석하지 못했습니다");
  }
  if (session.session_token.empty()) return ErrLinkNotApproved;
  return session.session_token;
}

core::Result<std::string> IssueDeviceToken(const core::Context& ctx,
                                           std::shared_ptr<core::HttpClient> client,
                                           std::string_view rootURL, std::string_view sessionToken,
                                           std::string_view name) {
  // The session is tested untrimmed because it is sent untrimmed: one with a trailing line break
  // is refused, not repaired.
  if (core::TrimSpace(sessionToken).empty() || HasControlCharacter(sessionToken)) {
    return ErrLinkSessionInvalid;
  }
  std::string device_name(name);
  if (core::TrimSpace(device_name).empty()) device_name = deviceTokenName();

  const core::HttpResponse reply =
      TRY(Post(ctx, client, Endpoint(rootURL, "/api/devices/tokens"),
               json::Write(DeviceTokenRequest{.name = device_name}),
               {{"Cookie", "tv_session=" + std::string(sessionToken)}}));
  // Here a 401 concerns the session in the cookie, so it has its own sentinel; in the code
  // exchange it falls under ErrLinkNotApproved.
  if (reply.status == 401) return ErrLinkSessionInvalid;
  if (reply.status == 404) return ErrAutoLinkUnavailable;
  if (IsServerTrouble(reply.status)) {
    return core::Errorf("{} (HTTP {})", ErrLinkServerUnavailable, reply.status);
  }
  // 201 is accepted as well, since the request creates a token.
  if (reply.status != 200 && reply.status != 201) {
    return core::Errorf("기기 토큰을 발급받지 못했습니다 (HTTP {})", reply.status);
  }
  DeviceTokenReply issued;
  if (json::Read(reply.body, issued)) return core::Error::New("발급 응답을 해석하지 못했습니다");
  // Spaces around the token are dropped before its form is checked, so the value returned is
  // exactly the one that passed. It is only a view, hence the copy on return.
  const std::string_view token = core::TrimSpace(issued.token);
  if (!IsDeviceToken(token)) return ErrInvalidDeviceToken;
  return std::string(token);
}

}  // namespace tavelund::deploy
