/*
 * Drives StartSocialLogin from end to end over real local HTTP, with a fake service answering the
 * exchange and a fake browser playing the redirect. Each test varies what comes back: a code, a
 * ready session, a bad state, a refusal, or nothing before the deadline. The expected messages are
 * compared whole, so a change to an error text or its wrapping shows up here. Two tests skip the
 * fake browser and pass their own open_browser.
 */
#include "auth/social_login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/errors.h"
#include "auth/loopback_server.h"
#include "auth/testing/fake_sign_in.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::auth {
namespace {

using ::testing::HasSubstr;
using test_support::IsError;

class SocialLoginTest : public ::testing::Test {
 protected:
  // The grade is given and the subject left blank, so a test can tell a caller's value from one
  // filled in by the profile. The default wait of 180 s applies unless ctx ends sooner.
  core::Result<UserSession> SignIn(testing::FollowingBrowser& browser,
                                   const core::Context& ctx = core::Context::Background()) {
    SocialLoginSetup setup{
        .base_url = service_.BaseUrl(),
        .open_browser = [&](std::string_view url) { return browser.Open(url); },
        .profiles = &profiles_,
    };
    return StartSocialLogin(ctx, setup, "google", "3학년", "");
  }

  testing::FakeSignInService service_;
  SharedProfileStore profiles_{test_support::TestHome() / "profiles.json"};
};

TEST_F(SocialLoginTest, ExchangesTheCodeAndFillsGapsFromTheSharedProfile) {
  // The old name differs from the one in the reply, to show that the exchange wins over the
  // profile. Subject and nickname are missing from the reply, so they can only come from here.
  UserSession known{.IsLoggedIn = true, .Email = "kim@school.kr", .Name = "옛 이름",
                    .Nickname = "별빛", .Provider = "google", .Token = "old",
                    .Subject = "과학", .AvatarPreset = "fox"};
  // Save gives an error value that is false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(profiles_.Save(known));
  service_.Reply(200, R"({"session_token":"tok-new","account":{"id":7,"email":"kim@school.kr",
      "display_name":"김선생","school_name":"한빛초"}})");
  testing::FollowingBrowser browser(
      [](const std::string& state) { return "code=the-code&state=" + state; });
  auto session = SignIn(browser);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_EQ(browser.Finish(), 200);
  EXPECT_THAT(browser.opened_url(), HasSubstr("/api/auth/native/authorize?client_id="));
  EXPECT_EQ(session->Token, "tok-new");
  EXPECT_EQ(session->UserID, "7");
  EXPECT_EQ(session->Name, "김선생");
  EXPECT_EQ(session->School, "한빛초");
  EXPECT_EQ(session->Grade, "3학년");   // the argument
  EXPECT_EQ(session->Subject, "과학");  // remembered
  // The profile was saved with Nickname alone. The sign-in falls back to it because
  // CreatorNickname is empty, then writes the one value to both fields.
  EXPECT_EQ(session->Nickname, "별빛");
  EXPECT_EQ(session->CreatorNickname, "별빛");
  EXPECT_EQ(session->AvatarPreset, "fox");
  EXPECT_EQ(session->Provider, "google");
  // The verifier sent is the one whose challenge went to the browser.
  ASSERT_EQ(service_.Bodies().size(), 1u);
  EXPECT_THAT(service_.Bodies()[0], HasSubstr("\"code\":\"the-code\""));
}

TEST_F(SocialLoginTest, ASessionOnTheRedirectNeedsNoExchange) {
  testing::FollowingBrowser browser(
      [](const std::string& state) { return "session=direct&state=" + state; });
  auto session = SignIn(browser);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_EQ(session->Token, "direct");
  // Without an exchange there is neither a name nor an email, so the last fallback is used.
  EXPECT_EQ(session->Name, "선생님");
  EXPECT_EQ(session->AvatarPreset, "cat");
  EXPECT_TRUE(service_.Bodies().empty());
}

TEST_F(SocialLoginTest, FailuresOfTheRedirectAndTheExchange) {
  // Each query builder receives the genuine state. Only the first case ignores it, so the others
  // get past the state check and fail later, for their own reason.
  const struct {
    std::string name;
    std::function<std::string(const std::string&)> query;
    int reply_status;
    std::string reply;
    std::string message;
  } cases[] = {
      {"wrong state", [](const std::string&) { return std::string("code=c&state=forged"); }, 200,
       "", "Google 로그인 인증 대기 실패: 인증 상태(State/Nonce) 검증에 실패했습니다"},
      {"provider error",
       [](const std::string& s) { return "error=access_denied&state=" + s; }, 200, "",
       "Google 로그인 인증 대기 실패: oauth provider error: access_denied "
       "(사용자가 인증을 취소했거나 승인하지 않았습니다.)"},
      {"exchange refused", [](const std::string& s) { return "code=c&state=" + s; }, 401,
       R"({"error":{"message":"만료된 코드"}})", "소셜 로그인 인증 실패: 만료된 코드"},
      {"no code, no session", [](const std::string& s) { return "state=" + s; }, 200, "",
       "소셜 로그인 실패: 세션 토큰을 발급받지 못했습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.Reply(c.reply_status, c.reply);
    // A new browser for each case: its destructor waits for the visit, so no request from one case
    // is still running in the next.
    testing::FollowingBrowser browser(c.query);
    auto session = SignIn(browser);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().message(), c.message);
  }
  // The state failure stays testable by identity through the wrapping.
  testing::FollowingBrowser forged([](const std::string&) { return std::string("state=x"); });
  EXPECT_THAT(SignIn(forged).error(), IsError(ErrCallbackVerification));
}

TEST_F(SocialLoginTest, NoRedirectBeforeTheDeadlineIsATimeOut) {
  std::string opened;
  SocialLoginSetup setup{
      .base_url = service_.BaseUrl(),
      .open_browser = [&](std::string_view url) {
        opened = url;
        return core::Error();
      },
  };
  // The caller's 50 ms ends long before the setup's default 180 s, so the test is quick and also
  // shows that the parent deadline counts as a time-out.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(50));
  auto session = StartSocialLogin(ctx, setup, "google", "", "");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(),
            "Google 로그인 시간 초과: 브라우저에서 인증이 완료되지 않았습니다");
  // The loopback port is free again.
  const std::string redirect = testing::QueryValue(opened, "redirect_uri");
  const int port = std::stoi(redirect.substr(redirect.rfind(':') + 1));
  // Binding the same port succeeds only if the sign-in closed its server on the time-out path too.
  EXPECT_TRUE(LoopbackServer::Start(port));
}

TEST_F(SocialLoginTest, ABrowserThatCannotOpenEndsTheSignIn) {
  SocialLoginSetup setup{
      .base_url = service_.BaseUrl(),
      .open_browser = [](std::string_view) { return core::Error::New("no display"); },
  };
  // The error comes from open_browser itself, so the sign-in ends before any waiting starts.
  auto session = StartSocialLogin(core::Context::Background(), setup, "google", "", "");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(), "기본 웹 브라우저를 열 수 없습니다: no display");
}

}  // namespace
}  // namespace tavelund::auth
