/*
 * Trades an authorization code and its PKCE verifier for a session with one POST, and turns the
 * outcome into a session or an error. JsonFields overloads pair JSON names with struct members,
 * both for the body sent and for the replies read. Client errors are sorted out first; then a 200
 * is read as a session and any other status as a refusal.
 */
#include "auth/session_exchange.h"

#include <chrono>

namespace tavelund::auth {

namespace {

constexpr std::size_t kReplyLimit = 1 << 20;

struct ExchangeBody {
  std::string client_id = "velmora-launcher";
  std::string code;
  std::string code_verifier;
  std::string redirect_uri;
};
constexpr auto JsonFields(std::type_identity<ExchangeBody>) {
  return std::tuple{json::Field("client_id", &ExchangeBody::client_id),
                    json::Field("code", &ExchangeBody::code),
                    json::Field("code_verifier", &ExchangeBody::code_verifier),
                    json::Field("redirect_uri", &ExchangeBody::redirect_uri)};
}

struct ErrorDetail {
  std::string code;
  std::string message;
};
constexpr auto JsonFields(std::type_identity<ErrorDetail>) {
  return std::tuple{json::Field("code", &ErrorDetail::code),
                    json::Field("message", &ErrorDetail::message)};
}
struct ErrorReply {
  ErrorDetail error;
};
constexpr auto JsonFields(std::type_identity<ErrorReply>) {
  return std::tuple{json::Field("error", &ErrorReply::error)};
}

// Returns a reference to one of its arguments, so both must outlive the use; the getters copy the
// result at once. When both are empty the result is empty.
const std::string& FirstNonEmpty(const std::string& a, const std::string& b) {
  return a.empty() ? b : a;
}

}  // namespace

std::string NativeSessionResponse::GetSessionToken() const {
  return FirstNonEmpty(SessionToken, FirstNonEmpty(SessionTokenCamel, Token));
}
std::string NativeSessionResponse::GetDisplayName() const {
  return FirstNonEmpty(Account.DisplayName, FirstNonEmpty(Account.DisplayNameCamel, Account.Name));
}
std::string NativeSessionResponse::GetSchoolName() const {
  return FirstNonEmpty(Account.SchoolName, Account.SchoolNameCamel);
}

core::Result<NativeSessionResponse> ExchangeNativeSession(
    const core::Context& ctx, std::string_view baseURL, std::string_view code,
    std::string_view codeVerifier, std::shared_ptr<core::HttpClient> client,
    std::string_view redirectURI) {
  if (!client) client = core::NewCurlHttpClient();
  // Trailing slashes go first, so a base ending in "/" or "//" still gives a single slash before
  // "api".
  std::string base(baseURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  core::HttpRequest request;
  request.method = "POST";
  request.url = base + "/api/auth/native/session";
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  request.body = json::Write(ExchangeBody{.code = std::string(code),
                                          .code_verifier = std::string(codeVerifier),
                                          .redirect_uri = std::string(redirectURI)});
  request.timeout = std::chrono::seconds(30);
  // The sign-in code and verifier are for the sign-in service alone: a redirect is not followed.
  request.redirects = core::RedirectMode::kRefuse;
  request.body_limit = kReplyLimit;
  core::Result<core::HttpResponse> reply = client->Do(ctx, request);
  if (!reply) {
    // Only an over-long body counts as a read failure; every other client error gets the network
    // message.
    if (core::Is(reply.error(), core::ErrHttpBodyTooLarge)) {
      return core::Errorf("session exchange read response failed: {}", reply.error());
    }
    return core::Errorf("session exchange network request failed: {}", reply.error());
  }
  if (reply->status == 200) {
    NativeSessionResponse session;
    if (core::Error err = json::Read(reply->body, session)) {
      return core::Errorf("invalid json native session response: {}", err);
    }
    // A 200 alone is not success: without a token under one of its three names, the caller gets an
    // error instead of a session.
    if (session.GetSessionToken().empty()) {
      return core::Error::New("소셜 로그인 실패: 세션 토큰이 전달되지 않았습니다");
    }
    return session;
  }
  ErrorReply refusal;
  // A true value from json::Read is an error, so a body that is not JSON, such as an HTML page,
  // falls back to the status number, as does a missing or empty message.
  if (json::Read(reply->body, refusal) || refusal.error.message.empty()) {
    return core::Errorf("소셜 로그인 인증 실패: 서버가 인증 코드를 거절했습니다 (HTTP {})",
                        reply->status);
  }
  return core::Errorf("소셜 로그인 인증 실패: {}", refusal.error.message);
}

}  // namespace tavelund::auth
