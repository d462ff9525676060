/*
 * Checks the redirect rule through direct calls, with no server involved. The first tests settle
 * what counts as an origin and as a credential header; the later ones build whole hops on those
 * two answers, mostly from the shared request kPost. They vary the status and the target, then
 * compare the method, body and headers that remain.
 */
#include "core/http_redirect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/error_matchers.h"

namespace tavelund::core {
namespace {

using ::testing::Pair;
using ::testing::UnorderedElementsAre;

TEST(HttpOriginTest, NamesSchemeHostAndPort) {
  struct Case {
    std::string_view url;
    std::string_view origin;
  };
  const Case cases[] = {
      {"https://Example.KR/a?b#c", "https://example.kr:443"},
      {"http://example.kr", "http://example.kr:80"},
      {"https://user:pw@example.kr:8443/x", "https://example.kr:8443"},
      {"https://example.kr@evil.test/", "https://evil.test:443"},
      {"HTTP://127.0.0.1:9000?x", "http://127.0.0.1:9000"},
      {"https://[::1]:4443/", "https://[::1]:4443"},
      {"https://[::1]/", "https://[::1]:443"},
      {"ftp://example.kr/", ""},
      {"/relative/path", ""},
      {"https:///nohost", ""},
      {"https://example.kr:99999/", ""},
      {"https://example.kr:80x/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HttpOrigin(c.url), c.origin) << c.url;
  EXPECT_TRUE(SameOrigin("https://a.kr/x", "https://A.kr:443/y"));
  EXPECT_FALSE(SameOrigin("https://a.kr/x", "http://a.kr/x"));
  EXPECT_FALSE(SameOrigin("https://a.kr:1/", "https://a.kr:2/"));
  EXPECT_FALSE(SameOrigin("/x", "/x"));  // no origin is never the same origin
}

TEST(HttpRedirectTest, CredentialHeadersAreRecognisedInAnyCase) {
  for (std::string_view name : {"Authorization", "authorization", "Proxy-Authorization", "COOKIE",
                                "X-Tavelund-Token", "x-tavelund-session"}) {
    EXPECT_TRUE(IsCredentialHeader(name)) << name;
  }
  // Near misses: X-File-Name shares only the "x-" with the editor's prefix, and the last name
  // contains "cookie" without being equal to it.
  for (std::string_view name : {"Accept", "Content-Type", "X-File-Name", "Set-Cookie2-ish"}) {
    EXPECT_FALSE(IsCredentialHeader(name)) << name;
  }
}

// Holds three credential headers, one that describes the body and one neutral, so the headers left
// after a hop show which of the two removals took place.
const RedirectHop kPost{.method = "POST",
                        .url = "https://relay.example.kr/api/upload",
                        .headers = {{"Authorization", "Bearer s3cret"},
                                    {"Cookie", "tv_session=abc"},
                                    {"X-Tavelund-Token", "t"},
                                    {"Content-Type", "application/zip"},
                                    {"Accept", "application/json"}},
                        .body = "zip bytes"};

TEST(HttpRedirectTest, ARequestTurnedIntoGetLosesItsBodyAndBodyHeaders) {
  // 301 and 302 become GET here because the method is POST; 303 would do so for other methods too,
  // HEAD excepted.
  for (int status : {301, 302, 303}) {
    Result<RedirectHop> next = NextRedirectHop(kPost, status, "https://relay.example.kr/done");
    ASSERT_TRUE(next) << status;
    EXPECT_EQ(next->method, "GET");
    EXPECT_EQ(next->body, "");
    // Same origin: the credentials stay.
    EXPECT_THAT(next->headers, UnorderedElementsAre(Pair("Authorization", "Bearer s3cret"),
                                                    Pair("Cookie", "tv_session=abc"),
                                                    Pair("X-Tavelund-Token", "t"),
                                                    Pair("Accept", "application/json")));
  }
  // HEAD is the exception to the 303 rule: turning it into GET would ask for a body the caller did
  // not want.
  RedirectHop head = kPost;
  head.method = "HEAD";
  head.body.clear();
  EXPECT_EQ(NextRedirectHop(head, 303, "https://relay.example.kr/x")->method, "HEAD");
}

TEST(HttpRedirectTest, CredentialsNeverReachAnotherOriginOrPlainHttp) {
  // Each target leaves kPost's origin in its own way: another host, plain http (which also moves
  // the port from 443 to 80), another port, and a subdomain, which counts as a different host.
  for (std::string_view target :
       {"https://evil.example/x", "http://relay.example.kr/x", "https://relay.example.kr:444/x",
        "https://sub.relay.example.kr/"}) {
    for (int status : {301, 302, 303}) {
      Result<RedirectHop> next = NextRedirectHop(kPost, status, target);
      ASSERT_TRUE(next) << target << " " << status;
      EXPECT_EQ(next->url, target);
      EXPECT_EQ(next->body, "");
      EXPECT_THAT(next->headers, UnorderedElementsAre(Pair("Accept", "application/json")))
          << target << " " << status;
    }
    // A GET without a body may be repeated to another origin. It was not turned into GET by the
    // redirect, so Content-Type stays and only the credential headers go.
    RedirectHop get{.method = "GET", .url = kPost.url, .headers = kPost.headers};
    Result<RedirectHop> next = NextRedirectHop(get, 307, target);
    ASSERT_TRUE(next) << target;
    EXPECT_EQ(next->method, "GET");
    EXPECT_THAT(next->headers, UnorderedElementsAre(Pair("Content-Type", "application/zip"),
                                                    Pair("Accept", "application/json")));
  }
}

TEST(HttpRedirectTest, ABodyIsRepeatedOnlyToItsOwnOrigin) {
  for (int status : {307, 308}) {
    Result<RedirectHop> same = NextRedirectHop(kPost, status, "https://relay.example.kr/v2/up");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->method, "POST");
    EXPECT_EQ(same->body, "zip bytes");
    // Same method, same body and same origin: nothing is removed, the credentials included.
    EXPECT_EQ(same->headers, kPost.headers);
    for (std::string_view target :
         {"https://evil.example/", "http://relay.example.kr/api/upload"}) {
      // With 307 and 308 the body cannot be dropped, so the hop fails as a whole instead of going
      // out stripped.
      Result<RedirectHop> elsewhere = NextRedirectHop(kPost, status, target);
      ASSERT_FALSE(elsewhere) << status << " " << target;
      EXPECT_THAT(elsewhere.error(), test_support::IsError(ErrHttpRedirectResendsBody));
    }
  }
  // A method with meaning of its own is not repeated elsewhere either, body or not.
  RedirectHop put{.method = "DELETE", .url = kPost.url};
  // 302 rewrites only POST, so DELETE stays DELETE. Its body is empty here, which shows that the
  // method alone is enough for the refusal.
  EXPECT_FALSE(NextRedirectHop(put, 302, "https://evil.example/"));
  EXPECT_TRUE(NextRedirectHop(put, 302, "https://relay.example.kr/other"));
}

}  // namespace
}  // namespace tavelund::core
