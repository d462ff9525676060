// The exchange of an authorization code (and its PKCE verifier) for a native session at the
// sign-in service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "core/context.h"
#include "core/http_client.h"
#include "core/json.h"
#include "core/result.h"

namespace tavelund::auth {

struct NativeSessionAccount {
  std::int64_t ID = 0;
  std::string Email;
  std::string DisplayName;
  std::string DisplayNameCamel;
  std::string Name;
  std::string SchoolName;
  std::string SchoolNameCamel;
  std::string CreatorNickname;
  std::string AvatarPreset;
  std::string Role;
};
constexpr auto JsonFields(std::type_identity<NativeSessionAccount>) {
  using A = NativeSessionAccount;
  return std::tuple{json::Field("id", &A::ID),
                    json::Field("email", &A::Email),
                    json::Field("display_name", &A::DisplayName),
                    json::Field("displayName", &A::DisplayNameCamel),
                    json::Field("name", &A::Name),
                    json::Field("school_name", &A::SchoolName),
                    json::Field("schoolName", &A::SchoolNameCamel),
                    json::Field("creator_nickname", &A::CreatorNickname),
                    json::Field("avatar_preset", &A::AvatarPreset),
                    json::Field("role", &A::Role)};
}

// The service's reply; it may spell a value in snake or camel case, the getters settle which.
struct NativeSessionResponse {
  std::string SessionToken;
  std::string SessionTokenCamel;
  std::string Token;
  std::string CSRFToken;
  std::string CSRFTokenCamel;
  std::string ExpiresAt;
  std::string ExpiresAtCamel;
  NativeSessionAccount Account;

  // session_token, else sessionToken, else token.
  std::string GetSessionToken() const;
  // account.display_name, else account.displayName, else account.name.
  std::string GetDisplayName() const;
  // account.school_name, else account.schoolName.
  std::string GetSchoolName() const;
};
constexpr auto JsonFields(std::type_identity<NativeSessionResponse>) {
  using R = NativeSessionResponse;
  return std::tuple{json::Field("session_token", &R::SessionToken),
                    json::Field("sessionToken", &R::SessionTokenCamel),
                    json::Field("token", &R::Token),
                    json::Field("csrf_token", &R::CSRFToken),
                    json::Field("csrfToken", &R::CSRFTokenCamel),
                    json::Field("expires_at", &R::ExpiresAt),
                    json::Field("expiresAt", &R::ExpiresAtCamel),
                    json::Field("account", &R::Account)};
}

// POSTs {client_id, code, code_verifier, redirect_uri} to <baseURL>/api/auth/native/session and
// reads the session. `client` may be null (a client with a 30-second total time-out is used).
// Failures: "session exchange network request failed: %w", "session exchange read response
// failed: %w", "invalid json native session response: %w", "소셜 로그인 실패: 세션 토큰이
// 전달되지 않았습니다", "소셜 로그인 인증 실패: <message>" or "소셜 로그인 인증 실패: 서버가 인증
// 코드를 거절했습니다 (HTTP <status>)".
core::Result<NativeSessionResponse> ExchangeNativeSession(
    const core::Context& ctx, std::string_view baseURL, std::string_view code,
    std::string_view codeVerifier, std::shared_ptr<core::HttpClient> client,
    std::string_view redirectURI);

}  // namespace tavelund::auth
