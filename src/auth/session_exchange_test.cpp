/*
 * Runs the exchange against a fake sign-in service and checks both the request it receives and
 * what the caller gets for each reply. A shared helper fixes the arguments, so most tests vary
 * only the scripted status and body.
 */
#include "auth/session_exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/testing/fake_sign_in.h"

namespace tavelund::auth {
namespace {

using ::testing::ElementsAre;

// The added slash exercises the trimming of the base, and the null client makes the exchange
// create its own.
core::Result<NativeSessionResponse> Exchange(const testing::FakeSignInService& service) {
  return ExchangeNativeSession(core::Context::Background(), service.BaseUrl() + "/", "the-code",
                               "the-verifier", nullptr, "http://127.0.0.1:9/callback");
}

TEST(ExchangeNativeSessionTest, PostsTheCodeAndReadsEitherSpelling) {
  testing::FakeSignInService service;
  // Only the later spellings are present, so the getters must fall back to them; displayName still
  // outranks name, and the unknown member must not fail the read.
  service.Reply(200, R"({"token":"tok-1","account":{"id":42,"email":"kim@school.kr",
      "displayName":"김선생","name":"ignored","schoolName":"한빛초","creator_nickname":"별"},
      "unknown":true})");
  auto session = Exchange(service);
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_EQ(session->GetSessionToken(), "tok-1");
  EXPECT_EQ(session->GetDisplayName(), "김선생");
  EXPECT_EQ(session->GetSchoolName(), "한빛초");
  EXPECT_EQ(session->Account.ID, 42);
  // The body is compared as exact text, so the order of its members counts too.
  EXPECT_THAT(service.Bodies(),
              ElementsAre(R"({"client_id":"velmora-launcher","code":"the-code",)"
                          R"("code_verifier":"the-verifier",)"
                          R"("redirect_uri":"http://127.0.0.1:9/callback"})"));
  EXPECT_THAT(service.ContentTypes(), ElementsAre("application/json; charset=utf-8"));

  service.Reply(200, R"({"session_token":"a","sessionToken":"b","token":"c"})");
  EXPECT_EQ(Exchange(service)->GetSessionToken(), "a");
}

TEST(ExchangeNativeSessionTest, FailuresSayWhatWentWrong) {
  // In order: a 200 without a token, a refusal with its own message, a body that is not JSON, and
  // an empty message. The last two fall back to the HTTP status.
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {200, R"({"account":{"email":"a@b"}})", "소셜 로그인 실패: 세션 토큰이 전달되지 않았습니다"},
      {401, R"({"error":{"code":"invalid_grant","message":"코드가 만료되었습니다"}})",
       "소셜 로그인 인증 실패: 코드가 만료되었습니다"},
      {500, "<html>oops</html>", "소셜 로그인 인증 실패: 서버가 인증 코드를 거절했습니다 (HTTP 500)"},
      {400, R"({"error":{"code":"x","message":""}})",
       "소셜 로그인 인증 실패: 서버가 인증 코드를 거절했습니다 (HTTP 400)"},
  };
  testing::FakeSignInService service;
  for (const auto& c : cases) {
    service.Reply(c.status, c.body);
    auto session = Exchange(service);
    ASSERT_FALSE(session) << c.body;
    EXPECT_EQ(session.error().message(), c.message);
  }
  service.Reply(200, "{not json");
  EXPECT_THAT(Exchange(service).error().message(),
              ::testing::StartsWith("invalid json native session response: "));
}

TEST(ExchangeNativeSessionTest, AnUnreachableServiceIsANetworkFailure) {
  // This counts on nothing listening on port 1, so the connection fails before there is a status
  // to judge.
  auto session = ExchangeNativeSession(core::Context::Background(), "http://127.0.0.1:1", "c", "v",
                                       nullptr, "r");
  ASSERT_FALSE(session);
  EXPECT_THAT(session.error().message(),
              ::testing::StartsWith("session exchange network request failed: "));
}

}  // namespace
}  // namespace tavelund::auth
