/*
 * Tests the attestation client at two levels. The first tests hand it a recording HTTP client with
 * one canned answer, so they can inspect the exact request or show that none was sent. The
 * simulator fixture starts a platform simulator, points the process at it through the environment
 * and uses the application's own client. Its test depends on order: a token is issued, an app is
 * deployed, and one-shot faults are then injected one at a time.
 */
#include "deploy/attestation.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fmt/format.h>

#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/settings.h"
#include "deploy/device_token.h"
#include "simulator/testing/running_simulator.h"
#include "support/error_matchers.h"

namespace tavelund::deploy {
namespace {

using test_support::IsError;

// 22 characters, within the 16 to 256 allowed, with both '_' and '-' among them.
const std::string kNonce = "n0nce_of-sixteen-chars";
const std::string kToken = "tvt_abcdefghijklmnop";

// Answers every request with `answer` and keeps what was asked.
class RecordingClient final : public core::HttpClient {
 public:
  explicit RecordingClient(core::Result<core::HttpResponse> answer) : answer_(std::move(answer)) {}
  core::Result<core::HttpResponse> Do(const core::Context&, const core::HttpRequest& request) override {
    // Copied, because the caller's request is a local of Attest and is gone when the test looks at
    // it.
    requests.push_back(request);
    return answer_;
  }
  std::vector<core::HttpRequest> requests;

 private:
  core::Result<core::HttpResponse> answer_;
};

core::HttpResponse Reply(int status, std::string body) { return {.status = status, .body = std::move(body)}; }

// Folds success and failure into one string, so a table row needs a single expected text. The
// prefix keeps an unexpected success from passing for an error message.
std::string Message(const core::Result<std::string>& result) {
  return result ? "success: " + *result : result.error().message();
}

TEST(AttestationTest, RequestCarriesTheNonceAndTokenAndFollowsNoRedirect) {
  // `expires_at` holds no date and "more" is a key the client does not know; neither may stop the
  // attestation from being accepted.
  auto http = std::make_shared<RecordingClient>(Reply(200, R"({"attestation":"h.c.s","expires_at":"x","more":1})"));
  // The two slashes and the white space round the token must both be gone from the request checked
  // below.
  AttestationClient client("https://platform.example//", http, [] { return "  " + kToken + "\n"; });
  auto attested = client.Attest(core::Context::Background(), 101, kNonce);
  ASSERT_TRUE(attested) << attested.error().message();
  EXPECT_EQ(*attested, "h.c.s");
  ASSERT_EQ(http->requests.size(), 1u);
  const core::HttpRequest& sent = http->requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://platform.example/api/launcher/apps/101/attestation");
  EXPECT_THAT(sent.headers, ::testing::UnorderedElementsAre(::testing::Pair("Authorization", "Bearer " + kToken),
                                                            ::testing::Pair("Content-Type", "application/json")));
  EXPECT_EQ(sent.body, R"({"nonce":")" + kNonce + R"("})");
  EXPECT_EQ(sent.redirects, core::RedirectMode::kRefuse);
  // Plain numbers rather than the constants of the code under test, so a changed timeout or limit
  // is noticed here.
  EXPECT_EQ(sent.timeout, std::chrono::seconds(30));
  EXPECT_EQ(sent.body_limit, 65536u);
}

TEST(AttestationTest, BadInputIsRefusedBeforeAnyRequest) {
  struct Case {
    std::int64_t app_id;
    std::string nonce;
    std::function<std::string()> token;
    std::string expected;
  };
  const auto token = [] { return kToken; };
  const std::string no_app = "증명할 앱을 알 수 없습니다";
  const std::string bad_nonce = "마켓 서버가 준 확인값 형식이 올바르지 않습니다";
  const std::string relink = ErrAttestationRelinkRequired.message();
  // Each row spoils one input and leaves the others good, so the expected text tells which check
  // stopped the call. Lengths 15 and 257 lie just outside the bounds. The Hangul nonce is long
  // enough, at three bytes a syllable, and fails on the alphabet alone. The last row has a
  // well-formed token at its start and is refused for the line break inside.
  const Case cases[] = {
      {0, kNonce, token, no_app},
      {-5, kNonce, token, no_app},
      {1, std::string(15, 'a'), token, bad_nonce},
      {1, std::string(257, 'a'), token, bad_nonce},
      {1, "abcdefghijklmnop.", token, bad_nonce},
      {1, "abcdefghijklmnop=", token, bad_nonce},
      {1, "abcdefgh ijklmnop", token, bad_nonce},
      {1, "확인값확인값확인값확인값확인값확인", token, bad_nonce},
      {1, kNonce, nullptr, relink},
      {1, kNonce, [] { return std::string("  "); }, relink},
      {1, kNonce, [] { return std::string("abc_defghijklmnop"); }, relink},
      {1, kNonce, [] { return kToken + "\r\nX-Injected: 1"; }, relink},
  };
  for (const Case& c : cases) {
    // This reply would be accepted, so a check that let a bad input through would show up as
    // "success: a.b.c" and as a recorded request.
    auto http = std::make_shared<RecordingClient>(Reply(200, R"({"attestation":"a.b.c"})"));
    AttestationClient client("https://platform.example", http, c.token);
    auto attested = client.Attest(core::Context::Background(), c.app_id, c.nonce);
    EXPECT_EQ(Message(attested), c.expected) << c.app_id << " " << c.nonce;
    EXPECT_TRUE(http->requests.empty()) << c.nonce;
  }
  // The shortest and longest nonces allowed pass.
  for (const std::string& nonce : {std::string(16, '_'), std::string(256, '-')}) {
    // '_' and '-' are also the only characters allowed besides letters and digits.
    auto http = std::make_shared<RecordingClient>(Reply(200, R"({"attestation":"a.b.c"})"));
    EXPECT_TRUE(AttestationClient("https://p.example", http, token).Attest(core::Context::Background(), 1, nonce));
  }
}

TEST(AttestationTest, TransportFailureAndOversizedReply) {
  // An error without the size sentinel inside counts as a failed connection.
  auto down = std::make_shared<RecordingClient>(core::Error::New("POST \"x\": connection refused"));
  EXPECT_EQ(Message(AttestationClient("https://p.example", down, [] { return kToken; })
                        .Attest(core::Context::Background(), 1, kNonce)),
            "타벨룬드에 연결하지 못해 배포 증명을 받지 못했습니다");
  // The sentinel is wrapped in another message, so the client has to find it with core::Is;
  // comparing texts would miss it.
  auto huge = std::make_shared<RecordingClient>(core::Errorf("POST \"x\": {}", core::ErrHttpBodyTooLarge));
  EXPECT_EQ(Message(AttestationClient("https://p.example", huge, [] { return kToken; })
                        .Attest(core::Context::Background(), 1, kNonce)),
            "타벨룬드 배포 증명 응답을 읽지 못했습니다");
}

// Against the platform simulator, through the application's own client (development flavour).
class AttestationSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = sim::testing::RunningSimulator::Start();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use `sim` without
    // a null check.
    ASSERT_TRUE(started) << started.error().message();
    sim = std::move(*started);
    ::setenv("TAVELUND_PLATFORM_SIM", sim->info_path().c_str(), 1);
    http = core::NewCurlHttpClient();
  }
  // Runs even after SetUp has failed; removing a variable that was never set does nothing.
  void TearDown() override {
    ::unsetenv("TAVELUND_PLATFORM_SIM");
    ::unsetenv(kDeviceTokenEnv.data());
  }

  // Sends JSON to the platform origin. An empty `cookie` means no session header at all, as in the
  // sign-in step that comes before there is a session.
  core::Result<core::HttpResponse> Post(std::string path, std::string body, std::string cookie = {}) {
    core::HttpRequest request{.method = "POST", .url = std::string(settings::kPlatformOrigin) + path,
                              .body = std::move(body), .redirects = core::RedirectMode::kRefuse};
    request.headers = {{"Content-Type", "application/json"}};
    if (!cookie.empty()) request.headers.emplace_back("Cookie", "tv_session=" + cookie);
    return http->Do(core::Context::Background(), request);
  }

  // A device token of the simulator's account 42, got the way the platform hands them out: a
  // sign-in code, a session, then the token.
  std::string IssueDeviceToken() {
    // The code_challenge in the URL below must be the S256 challenge of this text, the base64url
    // form of its SHA-256, so neither can be changed alone.
    const std::string verifier = "attestation-test-verifier-0123456789-abcdefghijklmnop";
    auto authorize = http->Do(
        core::Context::Background(),
        {.url = std::string(settings::kPlatformOrigin) +
                "/api/auth/oauth/google?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcallback&state=s"
                "&code_challenge=X3GWBPLbQSWpDa9iD2sNJi9alH1BcU8Iyet0oq1nBhQ&code_challenge_method=S256",
         .redirects = core::RedirectMode::kRefuse});
    // The redirect itself is the wanted answer: the code is read from its location header and the
    // callback address is never opened.
    if (!authorize || authorize->status != 302) return {};
    const std::string location = authorize->Header("location");
    const auto at = location.find("code=");
    // Takes what stands between "code=" and the next '&': "?code=AB&state=s" gives "AB". With no
    // '&' after it the count is huge, and substr stops at the end of the text.
    const std::string code = location.substr(at + 5, location.find('&', at) - at - 5);
    // fmt prints a doubled brace as a single one, so the body is plain JSON with two values filled
    // in.
    auto session = Post("/api/auth/oauth/token", fmt::format(R"({{"code":"{}","code_verifier":"{}"}})", code, verifier));
    if (!session) return {};
    auto session_json = json::Parse(session->body);
    std::string cookie;
    // Without a session_token the cookie stays empty, and the next Post goes out with no session.
    for (const auto& m : session_json->members) {
      if (m.key == "session_token") cookie = m.value.text;
    }
    auto token = Post("/api/devices/tokens", R"({"name":"test","scopes":["deploy"],"ttl_days":1})", cookie);
    if (!token) return {};
    auto token_json = json::Parse(token->body);
    for (const auto& m : token_json->members) {
      if (m.key == "token") return m.value.text;
    }
    // An empty token, here as in the early returns above, is left for the test's IsDeviceToken
    // assertion to report.
    return {};
  }

  // Makes the simulator give `status` and `body` as its next attestation answer. "times" is 1, so
  // each Fault must be followed by exactly one Attest; a second Fault or a skipped call would put
  // the table out of step.
  void Fault(int status, std::string body = {}) {
    json::Writer w;
    w.BeginObject();
    w.Key("service");
    w.String("attestation");
    w.Key("status");
    w.Int(status);
    w.Key("body");
    w.String(body);
    w.Key("times");
    w.Int(1);
    w.EndObject();
    auto set = sim->Control("POST", "/fault", w.Take());
    // A fatal assertion leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(set && set->status == 200) << (set ? set->body : set.error().message());
  }

  std::unique_ptr<sim::testing::RunningSimulator> sim;
  std::shared_ptr<core::HttpClient> http;
};

TEST_F(AttestationSimulatorTest, PlatformAnswersAreTurnedIntoTheirErrors) {
  const std::string token = IssueDeviceToken();
  ASSERT_TRUE(IsDeviceToken(token)) << token;
  // The environment's token is the one sent.
  ::setenv(kDeviceTokenEnv.data(), token.c_str(), 1);
  // One client serves the whole test: it asks for the token on every call, so the later changes to
  // the environment variable reach it without a new client.
  const AttestationClient client = NewAttestationClient();
  const auto ctx = core::Context::Background();

  // Nothing published yet: 409; then a deploy of an empty archive makes app 101 attestable.
  EXPECT_THAT(client.Attest(ctx, 101, kNonce).err(), IsError(ErrAttestationNotPublished));
  // A zip archive without entries is just its end record of 22 bytes, 4 of signature and 18 zeros.
  // The zeros come from the count constructor, because a literal read as a C string would stop at
  // the first of them.
  core::HttpRequest deploy{.method = "POST",
                           .url = std::string(settings::kPlatformOrigin) + "/api/launcher/apps/101/deploy",
                           .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/zip"}},
                           .body = std::string("PK\x05\x06", 4) + std::string(18, '\0')};
  auto deployed = http->Do(ctx, deploy);
  ASSERT_TRUE(deployed && deployed->status == 200) << (deployed ? deployed->body : deployed.error().message());

  // The same call that gave 409 above now succeeds; only the deploy lies between them.
  auto attested = client.Attest(ctx, 101, kNonce);
  ASSERT_TRUE(attested) << attested.error().message();
  EXPECT_EQ(std::ranges::count(*attested, '.'), 2);

  // By the client's mapping, an app of another account is answered with 401 or 403 and an unknown
  // app with 404 or 503.
  EXPECT_THAT(client.Attest(ctx, 201, kNonce).err(), IsError(ErrAttestationRelinkRequired));  // another account's app
  EXPECT_THAT(client.Attest(ctx, 999, kNonce).err(), IsError(ErrAttestationUnavailable));     // no such app
  ::setenv(kDeviceTokenEnv.data(), "tvt_not-issued-by-the-platform", 1);
  EXPECT_THAT(client.Attest(ctx, 101, kNonce).err(), IsError(ErrAttestationRelinkRequired));
  ::setenv(kDeviceTokenEnv.data(), token.c_str(), 1);

  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const std::string unreadable = "타벨룬드 배포 증명 응답을 읽지 못했습니다";
  // The 302 row ends in the general message because redirects are refused. The 500 row carries a
  // good attestation to show that a body counts only with status 200. The last row is sound JSON
  // with a good attestation, but its padding of 70,000 bytes takes it past the limit of 65,536.
  const Case faults[] = {
      {401, "", ErrAttestationRelinkRequired.message()},
      {403, "", ErrAttestationRelinkRequired.message()},
      {404, "", ErrAttestationUnavailable.message()},
      {503, "", ErrAttestationUnavailable.message()},
      {409, "", ErrAttestationNotPublished.message()},
      {302, "", "배포 증명 요청 실패 (302)"},
      {500, R"({"attestation":"a.b.c"})", "배포 증명 요청 실패 (500)"},
      {200, R"({"attestation":"a.b.c.d","expires_at":"2030-01-01T00:00:00Z"})", unreadable},
      {200, R"({"attestation":"abc"})", unreadable},
      {200, R"({"attestation":7})", unreadable},
      {200, "<html>", unreadable},
      {200, R"({"attestation":"a.b.c","pad":")" + std::string(70'000, 'x') + "\"}", unreadable},
  };
  for (const Case& c : faults) {
    Fault(c.status, c.body);
    // The body is cut to 60 characters so that the padded row does not flood a failure message.
    EXPECT_EQ(Message(client.Attest(ctx, 101, kNonce)), c.expected) << c.status << " " << c.body.substr(0, 60);
  }
  // The faults are spent; the platform answers for real again.
  EXPECT_TRUE(client.Attest(ctx, 101, kNonce));
}

}  // namespace
}  // namespace tavelund::deploy
