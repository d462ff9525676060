/*
 * Carries one sign-in through a fixed sequence: one-time parameters, a listening server on a local
 * port, the authorize address, the browser, the wait and the code exchange. A failure in one of
 * these ends the sign-in there with an error. The callback brings either a ready session token or
 * a code to trade for one. The account data is then completed from the caller's arguments and the
 * shared profile before the session is built.
 */
#include "auth/social_login.h"

#include <fmt/format.h>

#include "auth/authorize_url.h"
#include "auth/loopback_server.h"
#include "auth/pkce.h"
#include "auth/session_exchange.h"

namespace tavelund::auth {

core::Result<UserSession> StartSocialLogin(const core::Context& ctx, const SocialLoginSetup& setup,
                                           std::string_view provider, std::string_view grade,
                                           std::string_view subject) {
  core::Result<PKCEParams> params = GeneratePKCEParams();
  if (!params) return core::Errorf("인증 매개변수 생성 실패: {}", params.error());

  // Port 0 lets the system pick a free port, so the server has to be running before redirect_uri
  // can be built.
  auto server = LoopbackServer::Start(0);
  if (!server) return core::Errorf("로컬 인증 루프백 서버 가동 실패: {}", server.error());
  const std::string redirect_uri = fmt::format("http://127.0.0.1:{}/callback", (*server)->Port());

  core::Result<std::string> url =
      BuildSocialAuthorizeURL(setup.base_url, provider, redirect_uri, *params);
  if (!url) return core::Errorf("인증 주소 생성 실패: {}", url.error());
  if (core::Error err = setup.open_browser(*url)) {
    return core::Errorf("기본 웹 브라우저를 열 수 없습니다: {}", err);
  }

  // One deadline covers both the browser wait and the exchange: with the default 180 s, a redirect
  // that arrives after 170 s leaves the exchange 10 s. A sooner deadline in ctx still applies.
  auto [wait_ctx, cancel] = core::WithTimeout(ctx, setup.wait);
  core::Result<CallbackResult> callback =
      (*server)->WaitForCallback(wait_ctx, params->State, params->Nonce);
  (void)(*server)->Close();
  if (!callback) {
    if (core::Is(callback.error(), core::ErrDeadlineExceeded)) {
      cancel();
      return core::Error::New(
          "Google 로그인 시간 초과: 브라우저에서 인증이 완료되지 않았습니다");
    }
    cancel();
    return core::Errorf("Google 로그인 인증 대기 실패: {}", callback.error());
  }

  std::string token = callback->SessionToken;
  std::string email, name, user_id, school, nickname;
  // A token on the redirect wins over a code. No exchange runs then, so email, user_id and the
  // other account fields stay empty.
  if (token.empty() && !callback->Code.empty()) {
    core::Result<NativeSessionResponse> exchanged = ExchangeNativeSession(
        wait_ctx, setup.base_url, callback->Code, params->CodeVerifier, setup.client, redirect_uri);
    cancel();
    if (!exchanged) return exchanged.error();
    token = exchanged->GetSessionToken();
    email = exchanged->Account.Email;
    name = exchanged->GetDisplayName();
    user_id = std::to_string(exchanged->Account.ID);
    school = exchanged->GetSchoolName();
    nickname = exchanged->Account.CreatorNickname;
  }
  cancel();
  if (token.empty()) return core::Error::New("소셜 로그인 실패: 세션 토큰을 발급받지 못했습니다");

  std::string grade_text(grade), subject_text(subject), avatar = "cat";
  if (setup.profiles) {
    if (auto known = setup.profiles->Load(email).session) {
      // Remembered values only fill blanks here, so what the exchange or the caller supplied is
      // kept.
      if (school.empty()) school = known->School;
      if (grade_text.empty()) grade_text = known->Grade;
      if (subject_text.empty()) subject_text = known->Subject;
      if (nickname.empty()) {
        nickname = known->CreatorNickname.empty() ? known->Nickname : known->CreatorNickname;
      }
      if (name.empty()) name = known->Name;
      avatar = known->AvatarPreset;
    }
  }
  if (name.empty()) name = email.empty() ? "선생님" : email;

  return UserSession{
      .IsLoggedIn = true,
      .UserID = user_id,
      .Email = email,
      .Name = name,
      .Nickname = nickname,
      .CreatorNickname = nickname,
      .Provider = std::string(provider),
      .Token = token,
      .School = school,
      .Grade = grade_text,
      .Subject = subject_text,
      .AvatarPreset = avatar,
  };
}

}  // namespace tavelund::auth
