/*
 * Checks the redirect rules and the outcome slot directly, with no server or socket. The
 * JudgeCallback tests pass in query texts and look at status, page, result and error together, as
 * the browser sees the page while the sign-in gets the result or error. The OutcomeSlot tests run
 * on one thread: they offer or cancel before they wait, so Wait has its answer on entry.
 */
#include "auth/callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "auth/errors.h"
#include "support/error_matchers.h"

namespace tavelund::auth {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test_support::IsError;

// The table rows spell these values out again inside their queries, so a change here must be made
// there too.
constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kNonce = "fedcba9876543210fedcba9876543210";

// The two near misses take different paths through ConstantTimeEquals. The wrong state has the
// right length and differs in its last digit, so the byte loop must find it; the prefix has 16 of
// 32 characters and fails on length.
TEST(JudgeCallbackTest, StateAndNonceRules) {
  const struct {
    std::string name;
    std::string query;
    std::string expected_nonce;
    bool accepted;
    std::string page_reason;
  } cases[] = {
      {"right state, no nonce though one was expected",
       "code=abc&state=0123456789abcdef0123456789abcdef", std::string(kNonce), true, ""},
      {"right state and nonce",
       "code=abc&state=0123456789abcdef0123456789abcdef&nonce=fedcba9876543210fedcba9876543210",
       std::string(kNonce), true, ""},
      {"no nonce expected: any nonce passes",
       "code=abc&state=0123456789abcdef0123456789abcdef&nonce=whatever", "", true, ""},
      {"missing state", "code=abc", std::string(kNonce), false, "잘못된 인증 요청 상태(State)입니다."},
      {"empty state", "code=abc&state=", "", false, "잘못된 인증 요청 상태(State)입니다."},
      {"wrong state", "code=abc&state=0123456789abcdef0123456789abcdee", "", false,
       "잘못된 인증 요청 상태(State)입니다."},
      {"state with a prefix only", "code=abc&state=0123456789abcdef", "", false,
       "잘못된 인증 요청 상태(State)입니다."},
      {"wrong nonce", "code=abc&state=0123456789abcdef0123456789abcdef&nonce=other",
       std::string(kNonce), false, "잘못된 인증 서명(Nonce)입니다."},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, as all rows share the same assertions.
    SCOPED_TRACE(c.name);
    CallbackAnswer answer = JudgeCallback(c.query, kState, c.expected_nonce);
    if (c.accepted) {
      // Stops here on a missing result, because the lines below dereference it.
      ASSERT_TRUE(answer.result);
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(answer.result->Code, "abc");
      EXPECT_EQ(answer.result->State, kState);
      EXPECT_THAT(answer.page, HasSubstr("Google 로그인 인증이 완료되었습니다"));
      EXPECT_FALSE(answer.error);
    } else {
      EXPECT_FALSE(answer.result);
      EXPECT_EQ(answer.status, 400);
      EXPECT_THAT(answer.error, IsError(ErrCallbackVerification));
      EXPECT_THAT(answer.page, HasSubstr(c.page_reason));
      EXPECT_THAT(answer.page, HasSubstr("인증에 실패했습니다"));
    }
  }
}

TEST(JudgeCallbackTest, ProviderErrorWinsAndItsDescriptionIsEscapedOnlyOnThePage) {
  // The state "x" is wrong too, so getting the provider's error shows that it is judged before the
  // state.
  CallbackAnswer denied = JudgeCallback("error=access_denied&state=x", kState, "");
  EXPECT_EQ(denied.status, 400);
  EXPECT_EQ(denied.error.message(),
            "oauth provider error: access_denied (사용자가 인증을 취소했거나 승인하지 않았습니다.)");
  EXPECT_THAT(denied.page, HasSubstr("사용자가 인증을 취소했거나 승인하지 않았습니다."));

  // Decoding comes before escaping: "%22" becomes a quote (2 * 16 + 2 = 34), which the message
  // shows as it is and the page as "&#34;".
  CallbackAnswer markup = JudgeCallback(
      "error=server_error&error_description=%3Cscript%3Ealert(%22x%22)%3C%2Fscript%3E+%26+it%27s",
      kState, "");
  EXPECT_EQ(markup.error.message(),
            "oauth provider error: server_error (<script>alert(\"x\")</script> & it's)");
  EXPECT_THAT(markup.page,
              HasSubstr("&lt;script&gt;alert(&#34;x&#34;)&lt;/script&gt; &amp; it&#39;s"));
  EXPECT_THAT(markup.page, Not(HasSubstr("<script>alert")));
}

TEST(JudgeCallbackTest, CarriesEveryValueAndTakesTheFirstOfRepeatedOnes) {
  // "a%2Fb+c" decodes to "a/b c", the second code is ignored, and the broken "%zz" costs its own
  // pair without failing the request.
  CallbackAnswer answer = JudgeCallback(
      "code=a%2Fb+c&code=second&state=0123456789abcdef0123456789abcdef&session=tok&csrf=cs&bad=%zz",
      kState, "");
  ASSERT_TRUE(answer.result);
  EXPECT_EQ(answer.result->Code, "a/b c");
  EXPECT_EQ(answer.result->SessionToken, "tok");
  EXPECT_EQ(answer.result->CSRFToken, "cs");
}

TEST(OutcomeSlotTest, TheFirstOutcomeStaysAndALaterOneNeverBlocks) {
  OutcomeSlot slot;
  EXPECT_TRUE(slot.Offer(CallbackResult{.Code = "first"}));
  // A failure is an outcome like any other, so it too is dropped once the slot is filled.
  EXPECT_FALSE(slot.Offer(core::Error::New("late")));
  EXPECT_FALSE(slot.Offer(CallbackResult{.Code = "third"}));
  // The background context does not end by itself, so Wait can return here just because an outcome
  // is stored.
  auto outcome = slot.Wait(core::Context::Background());
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->Code, "first");
}

TEST(OutcomeSlotTest, WaitEndsWithTheContext) {
  OutcomeSlot slot;
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // Cancelled before the wait, so Wait returns at its first look at the context, without sleeping
  // a tick.
  cancel();
  EXPECT_THAT(slot.Wait(ctx).error(), IsError(core::ErrCanceled));
}

}  // namespace
}  // namespace tavelund::auth
