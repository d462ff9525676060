/*
 * Pins the sign-in address and the choice of the auth base address through their public functions.
 * The first two tests build a URL from a base, a provider name and a set of parameters, then
 * compare the whole text or the start of the error message. The last one feeds environment maps to
 * the resolver through a lookup function, so the real process environment plays no part.
 */
#include "auth/authorize_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "core/settings.h"

namespace tavelund::auth {
namespace {

// The base's path, query and fragment vanish, "Google" goes out as "google", and the keys come in
// alphabetical order. Neither the verifier nor the nonce may appear in the address.
TEST(AuthorizeUrlTest, KeepsOnlyTheBasesSchemeAndHostAndOrdersTheQuery) {
  const PKCEParams params{.CodeVerifier = "v",
                          .CodeChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
                          .State = "0123456789abcdef0123456789abcdef",
                          .Nonce = "not-sent"};
  auto url = BuildSocialAuthorizeURL("https://auth.example.test:8443/some/path?x=1#frag", "Google",
                                     "http://127.0.0.1:54321/callback", params);
  ASSERT_TRUE(url) << url.error().message();
  EXPECT_EQ(*url,
            "https://auth.example.test:8443/api/auth/native/authorize?client_id=velmora-launcher"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256&prompt=select_account&provider=google"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A54321%2Fcallback"
            "&state=0123456789abcdef0123456789abcdef");
}

TEST(AuthorizeUrlTest, AnUnparsableBaseIsTheParsersError) {
  auto url = BuildSocialAuthorizeURL("https://auth.example.test/%zz", "google", "r", {});
  ASSERT_FALSE(url);
  EXPECT_THAT(url.error().message(), ::testing::StartsWith("parse "));
}

TEST(ResolveAuthBaseUrlTest, PrefersTheAuthVariableThenTheGeneralOneThenTheBuiltIn) {
  const struct {
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {{}, std::string(settings::kAuthServiceOrigin)},
      {{{"VELMORA_AUTH_BASE_URL", "https://a.test//"}, {"VELMORA_BASE_URL", "https://b.test"}},
       "https://a.test"},
      {{{"VELMORA_AUTH_BASE_URL", "   "}, {"VELMORA_BASE_URL", "https://b.test/"}},
       "https://b.test"},
      {{{"VELMORA_AUTH_BASE_URL", " https://a.test "}}, " https://a.test "},
  };
  for (const auto& c : cases) {
    // An unset name reads as an empty string, so the resolver cannot tell unset from empty.
    EXPECT_EQ(ResolveAuthBaseURL([&](const char* name) {
                auto it = c.env.find(name);
                return it == c.env.end() ? std::string() : it->second;
              }),
              c.want);
  }
}

}  // namespace
}  // namespace tavelund::auth
