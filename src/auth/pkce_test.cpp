/*
 * Checks PKCE parameter generation by the shape of its values, by a known verifier and challenge
 * pair, and by its errors when randomness fails. The last test injects a source that fails on a
 * chosen call, which also fixes the order of the draws: verifier, state, nonce.
 */
#include "auth/pkce.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_matchers.h"

namespace tavelund::auth {
namespace {

using ::testing::MatchesRegex;
using ::testing::Not;

TEST(PKCETest, ParametersHaveTheirFormsAndTheChallengeMatchesTheVerifier) {
  auto params = GeneratePKCEParams();
  ASSERT_TRUE(params) << params.error().message();
  EXPECT_THAT(params->CodeVerifier, MatchesRegex("[A-Za-z0-9_-]{43}"));
  // A SHA-256 digest is 256 bits, which unpadded base64url spells in 43 characters (256 / 6,
  // rounded up).
  EXPECT_THAT(params->CodeChallenge, MatchesRegex("[A-Za-z0-9_-]{43}"));
  EXPECT_EQ(params->CodeChallenge, CodeChallengeOf(params->CodeVerifier));
  EXPECT_THAT(params->State, MatchesRegex("[0-9a-f]{32}"));
  EXPECT_THAT(params->Nonce, MatchesRegex("[0-9a-f]{32}"));
  EXPECT_NE(params->State, params->Nonce);
  auto again = GeneratePKCEParams();
  ASSERT_TRUE(again);
  EXPECT_NE(params->CodeVerifier, again->CodeVerifier);
}

TEST(PKCETest, ChallengeIsTheKnownS256Value) {
  // The worked example of RFC 7636, appendix B.
  EXPECT_EQ(CodeChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(PKCETest, AFailingRandomSourceNamesTheStepThatFailed) {
  const core::Error broken = core::Error::New("entropy gone");
  const struct {
    int failing_call;
    std::string message;
  } cases[] = {
      {1, "pkce verifier generation failed: entropy gone"},
      {2, "pkce state generation failed: entropy gone"},
      {3, "pkce nonce generation failed: entropy gone"},
  };
  for (const auto& c : cases) {
    int calls = 0;
    auto params = GeneratePKCEParams([&](std::span<unsigned char> out) {
      // Calls before the chosen one get real random bytes, so case 2 passes the verifier and fails
      // at the state.
      if (++calls == c.failing_call) return broken;
      return SystemRandom(out);
    });
    ASSERT_FALSE(params);
    EXPECT_EQ(params.error().message(), c.message);
    EXPECT_THAT(params.error(), test_support::IsError(broken));
  }
}

}  // namespace
}  // namespace tavelund::auth
