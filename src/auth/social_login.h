// The browser sign-in from start to end: PKCE, loopback server, authorize URL, browser, wait,
// code exchange, and the session built with what the shared profile remembers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "auth/shared_profiles.h"
#include "auth/user_session.h"
#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/result.h"

namespace tavelund::auth {

using OpenBrowserFunc = std::function<core::Error(std::string_view url)>;

struct SocialLoginSetup {
  std::string base_url;                      // the sign-in service
  OpenBrowserFunc open_browser;              // must be set
  std::shared_ptr<core::HttpClient> client;  // null: the exchange's own default client
  const SharedProfileStore* profiles = nullptr;  // null: no profile is consulted
  std::chrono::milliseconds wait = std::chrono::seconds(180);  // for the browser to come back
};

// Runs one sign-in with `provider` and gives the new session (not yet stored anywhere).
// Failures: "인증 매개변수 생성 실패: %w", "로컬 인증 루프백 서버 가동 실패: %w", "인증 주소 생성
// 실패: %w", "기본 웹 브라우저를 열 수 없습니다: %w", "Google 로그인 시간 초과: ..." when a
// deadline (the wait's or the caller's) passed, "Google 로그인 인증 대기 실패: %w" for other wait
// failures (a cancellation among them), the exchange's own error, or "소셜 로그인 실패:
// 세션 토큰을 발급받지 못했습니다".
core::Result<UserSession> StartSocialLogin(const core::Context& ctx, const SocialLoginSetup& setup,
                                           std::string_view provider, std::string_view grade,
                                           std::string_view subject);

}  // namespace tavelund::auth
