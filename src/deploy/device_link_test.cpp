/*
 * Exercises device linking piece by piece and as a whole: the authorize URL, the trade of a code
 * for a session and of a session for a device token, and the texts shown on failure. A scripted
 * HTTP client plays the server, so tests can check the result as well as the exact request. In the
 * full flow a callable plays the browser and visits the loopback callback over a real local
 * connection. Tests that need the keyring or the environment run in a fixture that replaces this
 * process-wide state and clears it afterwards.
 */
#include "deploy/device_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <mutex>

#include "auth/callback.h"
#include "auth/errors.h"
#include "core/settings.h"
#include "deploy/device_link_account.h"
#include "deploy/device_token.h"
#include "platform/fake/fake_keyring.h"
#include "support/error_matchers.h"

namespace tavelund::deploy {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using test_support::IsError;

// Answers every request with the next canned reply (or a transport failure) and remembers what
// was sent.
class ScriptedHttpClient : public core::HttpClient {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    core::Error failure;  // set: the request fails in transport
  };
  explicit ScriptedHttpClient(std::vector<Reply> replies) : replies_(std::move(replies)) {}

  core::Result<core::HttpResponse> Do(const core::Context&, const core::HttpRequest& request) override {
    // The lock covers the script position and the record together, so requests and sent() may come
    // from different threads.
    std::lock_guard lock(mu_);
    // Recorded before a reply is picked, so a request that fails in transport or overruns the
    // script still shows up in sent().
    sent_.push_back(request);
    // Running past the script is a failure, not a repeat of the last reply; an empty script
    // therefore refuses the very first request.
    if (next_ >= replies_.size()) return core::Error::New("no reply scripted");
    const Reply& reply = replies_[next_++];
    if (reply.failure) return reply.failure;
    return core::HttpResponse{.status = reply.status, .body = reply.body, .url = request.url};
  }
  // Returns a copy taken under the lock, so the caller can index it while further requests are
  // recorded.
  std::vector<core::HttpRequest> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }

 private:
  std::mutex mu_;
  std::vector<Reply> replies_;
  std::size_t next_ = 0;
  std::vector<core::HttpRequest> sent_;
};

// Names are compared exactly, case included, and the first match wins. A missing header gives an
// empty string, which cannot be told from a header with an empty value.
std::string HeaderOf(const core::HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name) return value;
  }
  return {};
}

// A blank provider falls back to google; others are trimmed and lowercased, so "  GitHub " gives
// github. In "../a/b?c#d%" the characters / ? # % become %2F %3F %23 %25, which keeps the whole
// name in one segment and stops it from starting a query or fragment.
TEST(TavelundAuthorizeURL, ProviderBecomesOnePathSegmentUnderTheRootsOrigin) {
  const auth::PKCEParams params{.CodeChallenge = "CH", .State = "ST"};
  const std::string query =
      "?code_challenge=CH&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F"
      "callback&state=ST";
  const struct {
    std::string root, provider, url;
  } cases[] = {
      {"https://tavelund.kr", "", "https://tavelund.kr/api/auth/oauth/google" + query},
      {"https://tavelund.kr/", "  GitHub ", "https://tavelund.kr/api/auth/oauth/github" + query},
      // The root's path is replaced; only scheme and host (with port) stay.
      {"https://x.tavelund.kr:8443/base/", "kakao",
       "https://x.tavelund.kr:8443/api/auth/oauth/kakao" + query},
      {"https://tavelund.kr", "../a/b?c#d%",
       "https://tavelund.kr/api/auth/oauth/..%2Fa%2Fb%3Fc%23d%25" + query},
  };
  for (const auto& c : cases) {
    // A failed build turns into the text "error", which matches no expected URL, so the comparison
    // fails with a readable value.
    EXPECT_EQ(BuildTavelundAuthorizeURL(c.root, c.provider, "http://127.0.0.1:5/callback", &params)
                  .value_or("error"),
              c.url);
  }
  EXPECT_EQ(BuildTavelundAuthorizeURL("https://tavelund.kr", "", "r", nullptr).error().message(),
            "PKCE 매개변수가 필요합니다");
  // "%zz" is not a valid percent escape, so the root cannot be parsed. Only the start of the
  // message is compared; the parser's own wording after it is left open.
  EXPECT_THAT(BuildTavelundAuthorizeURL("https://%zz", "", "r", &params).error().message(),
              StartsWith("서버 주소를 해석하지 못했습니다: parse "));
}

// Each row pairs one server answer with the error it must become. 429 is grouped with 503 as a
// passing outage, other refusals such as 400 count as not approved, and a 200 counts as success
// only with a non-empty session_token. An unreadable body and a transport failure are checked by
// message alone.
TEST(TavelundSessionExchange, StatusesMapToTheirSentinelsInOrder) {
  const struct {
    ScriptedHttpClient::Reply reply;
    const core::Error* sentinel;  // null: the message alone is checked
    std::string message;
  } cases[] = {
      {{.status = 200, .body = R"({"session_token":"tvs_1","x":1})"}, nullptr, ""},
      {{.status = 404}, &ErrAutoLinkUnavailable, "tavelund 자동 연동을 사용할 수 없습니다"},
      {{.status = 503}, &ErrLinkServerUnavailable, "tavelund 서버가 일시적으로 응답하지 않습니다 (HTTP 503)"},
      {{.status = 429}, &ErrLinkServerUnavailable, "tavelund 서버가 일시적으로 응답하지 않습니다 (HTTP 429)"},
      {{.status = 400, .body = R"({"error":"invalid_grant"})"}, &ErrLinkNotApproved,
       "tavelund 연동이 승인되지 않았습니다 (HTTP 400)"},
      // A redirect is an answer, not followed: the code never goes where it points.
      {{.status = 302}, &ErrLinkNotApproved, "tavelund 연동이 승인되지 않았습니다 (HTTP 302)"},
      {{.status = 200, .body = R"({"session_token":""})"}, &ErrLinkNotApproved,
       "tavelund 연동이 승인되지 않았습니다"},
      {{.status = 200, .body = "<html>"}, nullptr, "tavelund 응답을 해석하지 못했습니다"},
      {{.failure = core::Error::New("connection refused")}, nullptr,
       "tavelund 에 연결하지 못했습니다: connection refused"},
      // The client's English and the address give way to a Korean explanation.
      {{.failure = core::Errorf("Post \"https://tavelund.kr/x\": {}", core::ErrDeadlineExceeded)}, nullptr,
       "tavelund 에 연결하지 못했습니다: 서버가 제한 시간 안에 답하지 않았습니다. 인터넷 연결을 확인하고 잠시 뒤 "
       "다시 시도해 주세요"},
  };
  for (const auto& c : cases) {
    // A new client for each row, so that at(0) below is this row's request.
    auto client = std::make_shared<ScriptedHttpClient>(std::vector{c.reply});
    // The root ends in two slashes on purpose: the URL expected below has neither of them doubled
    // into its path.
    core::Result<std::string> session = ExchangeTavelundSession(
        core::Context::Background(), client, "https://tavelund.kr//", "the-code", "the-verifier");
    // Rows that fail in transport are traced as 200, the default status of a Reply.
    SCOPED_TRACE(c.reply.status);
    if (c.message.empty()) {
      EXPECT_EQ(session.value_or("error"), "tvs_1");
    } else {
      EXPECT_EQ(session.error().message(), c.message);
      if (c.sentinel) {
        EXPECT_THAT(session.error(), IsError(*c.sentinel));
      }
    }
    // The request is checked on failing rows too, since it is recorded before the reply is given.
    const core::HttpRequest sent = client->sent().at(0);
    EXPECT_EQ(sent.url, "https://tavelund.kr/api/auth/oauth/token");
    EXPECT_EQ(sent.body, R"({"code":"the-code","code_verifier":"the-verifier"})");
    EXPECT_EQ(HeaderOf(sent, "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(sent.redirects, core::RedirectMode::kRefuse);
    // 1 << 20 is 1,048,576 bytes, the most of a reply body the exchange agrees to read.
    EXPECT_EQ(sent.body_limit, std::size_t{1} << 20);
  }
}

// Both 200 and 201 count as issued, and the token is trimmed: "  tvt_issued \n" comes back as
// "tvt_issued". A well-formed reply is still refused when its token lacks the device-token prefix,
// as "abc_123" does.
TEST(TavelundDeviceToken, IssueChecksTheSessionFirstAndTheTokenLast) {
  const struct {
    std::string session;
    ScriptedHttpClient::Reply reply;
    const core::Error* sentinel;
    std::string message;  // "" for success ("tvt_issued")
  } cases[] = {
      {"tvs_1", {.status = 201, .body = R"({"token":"  tvt_issued \n"})"}, nullptr, ""},
      {"tvs_1", {.status = 200, .body = R"({"token":"tvt_issued"})"}, nullptr, ""},
      {"tvs_1", {.status = 401}, &ErrLinkSessionInvalid, "tavelund 세션이 유효하지 않습니다"},
      {"tvs_1", {.status = 404}, &ErrAutoLinkUnavailable, "tavelund 자동 연동을 사용할 수 없습니다"},
      {"tvs_1", {.status = 500}, &ErrLinkServerUnavailable,
       "tavelund 서버가 일시적으로 응답하지 않습니다 (HTTP 500)"},
      {"tvs_1", {.status = 403}, nullptr, "기기 토큰을 발급받지 못했습니다 (HTTP 403)"},
      {"tvs_1", {.status = 201, .body = R"({"token":"abc_123"})"}, &ErrInvalidDeviceToken,
       ErrInvalidDeviceToken.message()},
      {"tvs_1", {.status = 201, .body = "{"}, nullptr, "발급 응답을 해석하지 못했습니다"},
  };
  for (const auto& c : cases) {
    auto client = std::make_shared<ScriptedHttpClient>(std::vector{c.reply});
    core::Result<std::string> token =
        IssueDeviceToken(core::Context::Background(), client, "https://tavelund.kr", c.session, "교실 PC");
    SCOPED_TRACE(c.reply.status);
    if (c.message.empty()) {
      EXPECT_EQ(token.value_or("error"), "tvt_issued");
    } else {
      EXPECT_EQ(token.error().message(), c.message);
      if (c.sentinel) {
        EXPECT_THAT(token.error(), IsError(*c.sentinel));
      }
    }
    const core::HttpRequest sent = client->sent().at(0);
    EXPECT_EQ(sent.url, "https://tavelund.kr/api/devices/tokens");
    EXPECT_EQ(sent.body, R"({"name":"교실 PC","scopes":["deploy"],"ttl_days":120})");
    // The session is placed in the header as it is, which is why a session holding a line break
    // has to be refused before this point.
    EXPECT_EQ(HeaderOf(sent, "Cookie"), "tv_session=tvs_1");
    EXPECT_EQ(sent.redirects, core::RedirectMode::kRefuse);
  }

  // A blank session, or one that would break out of its header, sends nothing.
  for (std::string session : {"", "  \t", "tvs_1\r\nX-Injected: 1"}) {
    // With nothing scripted a request would fail but still be recorded, so the empty record below
    // proves that the session was rejected before sending.
    auto client = std::make_shared<ScriptedHttpClient>(std::vector<ScriptedHttpClient::Reply>{});
    EXPECT_THAT(IssueDeviceToken(core::Context::Background(), client, "https://tavelund.kr",
                                 session, "n")
                    .error(),
                IsError(ErrLinkSessionInvalid));
    EXPECT_TRUE(client->sent().empty());
  }

  // Without a name the device is named after the computer.
  auto client = std::make_shared<ScriptedHttpClient>(
      std::vector<ScriptedHttpClient::Reply>{{.status = 201, .body = R"({"token":"tvt_x"})"}});
  ASSERT_TRUE(IssueDeviceToken(core::Context::Background(), client, "https://tavelund.kr", "s", " "));
  // The name is spliced in without JSON escaping, so this comparison holds only while
  // deviceTokenName() has no character that JSON must escape.
  EXPECT_THAT(client->sent().at(0).body, HasSubstr(R"("name":")" + deviceTokenName() + "\""));
  EXPECT_THAT(deviceTokenName(), StartsWith("타벨룬드 에디터 "));
  // Something must follow the fixed prefix, even where the computer's name cannot be told apart
  // here.
  EXPECT_NE(deviceTokenName(), "타벨룬드 에디터 ");
}

// No error gives an empty message, and an error that matches no row, here a keyring failure, gets
// the general text. When one error wraps two sentinels the order of the table decides, not the
// order of wrapping: ErrLinkNotApproved wins although it is named second.
TEST(AutoLinkMessage, FirstMatchingRowThroughAnyWrapping) {
  const std::string again = "[구글 계정으로 자동 연동]을 다시 눌러 주세요.";
  const struct {
    core::Error err;
    std::string message;
  } cases[] = {
      {core::Error(), ""},
      {core::Errorf("{}: oauth provider error: access_denied", ErrLinkNotApproved),
       "tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요."},
      {ErrLinkSessionInvalid, "tavelund 로그인이 만료되었습니다. " + again},
      {ErrAutoLinkUnavailable, "지금은 tavelund 자동 연동을 쓸 수 없습니다. 잠시 후 " + again},
      {core::Errorf("{}: no display", ErrBrowserUnavailable), "시스템 브라우저를 열지 못했습니다. " + again},
      {core::Errorf("{} (HTTP 503)", ErrLinkServerUnavailable),
       "tavelund 서버가 일시적으로 응답하지 않습니다. 잠시 후 " + again},
      {ErrInvalidDeviceToken, "발급된 기기 토큰의 형식이 올바르지 않습니다. " + again},
      // Both wrapped: the earlier row of the table wins.
      {core::Errorf("{} {}", ErrBrowserUnavailable, ErrLinkNotApproved),
       "tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요."},
      {core::Errorf("x: {}", platform::ErrKeyringUnavailable),
       "tavelund 자동 연동에 실패했습니다. " + again},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoLinkMessage(c.err), c.message) << c.err.message();
}

// Gives each test an empty fake keyring and an environment without overrides, so that neither the
// developer's own keyring nor an exported variable can change a result.
class DeviceLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetKeyring(keyring_);
    unsetenv("TAVELUND_BASE_URL");
    // A token in the environment takes precedence over the keyring and would hide what a test
    // stores there.
    unsetenv(kDeviceTokenEnv.data());
  }
  void TearDown() override {
    platform::SetKeyring(nullptr);
    // The root URL test leaves this variable set, and the environment outlives the fixture.
    unsetenv("TAVELUND_BASE_URL");
  }
  // The test and the global keyring share this one object, so entries written or a lock set
  // through keyring_ are seen by the code under test.
  std::shared_ptr<platform::fake::FakeKeyring> keyring_ =
      std::make_shared<platform::fake::FakeKeyring>();
};

// Blank text, invalid JSON, a JSON array and an object with neither name field all read as no
// account, without an error.
TEST_F(DeviceLinkTest, LauncherAccountNeedsAnEmailOrADisplayName) {
  const struct {
    std::optional<std::string> stored;
    std::string account;  // the JSON of the account, or "" for none
  } cases[] = {
      {std::nullopt, ""},
      {"   ", ""},
      {R"({"assurance":"high"})", ""},
      {"not json", ""},
      {R"(["a"])", ""},
      {R"({"email":"kim@school.kr","assurance":"high","token":"x"})",
       R"({"email":"kim@school.kr","assurance":"high"})"},
      {R"({"displayName":"김하늘"})", R"({"displayName":"김하늘"})"},
  };
  for (const auto& c : cases) {
    (void)keyring_->Delete(kLauncherService, kLauncherAccount);
    // A row without a value leaves the entry missing, which is a different case from an entry
    // holding only blanks.
    if (c.stored) {
      ASSERT_FALSE(keyring_->Set(kLauncherService, kLauncherAccount, *c.stored));
    }
    std::optional<LinkedAccount> account = GetLinkedAccount();
    // Comparing the account as JSON shows its whole content: the stored "token" field must be
    // gone, and an absent field must not be written.
    EXPECT_EQ(account ? json::Write(*account) : "", c.account) << c.stored.value_or("(none)");
  }
  // The last row left a valid account stored, so the empty result comes from the lock and not from
  // missing data.
  keyring_->set_locked(true);
  EXPECT_FALSE(GetLinkedAccount());
}

TEST_F(DeviceLinkTest, RootURLComesFromTheEnvironmentButStillPassesThePolicy) {
  EXPECT_EQ(ResolveTavelundRootURL(), settings::kPlatformOrigin);
  // A blank value counts as unset; the next one shows that blanks around the address and trailing
  // slashes are removed.
  setenv("TAVELUND_BASE_URL", "   ", 1);
  EXPECT_EQ(ResolveTavelundRootURL(), settings::kPlatformOrigin);
  setenv("TAVELUND_BASE_URL", " https://beta.tavelund.kr// ", 1);
  EXPECT_EQ(ResolveTavelundRootURL(), "https://beta.tavelund.kr");

  // Stored first so that the loop can show a refused root leaves an existing link untouched.
  ASSERT_FALSE(SaveLinkedDeviceToken("tvt_previous"));
  // Refused in turn for plain http, a foreign host, and a loopback address even over https.
  for (const char* refused : {"http://tavelund.kr", "https://evil.example", "https://127.0.0.1:9"}) {
    setenv("TAVELUND_BASE_URL", refused, 1);
    // Stays false only if the root is refused before the browser is opened.
    bool opened = false;
    core::Result<std::string> linked = LinkDevice(core::Context::Background(), "", [&](std::string_view) {
      opened = true;
      return core::Error();
    });
    EXPECT_FALSE(linked) << refused;
    EXPECT_FALSE(opened) << refused;
    EXPECT_EQ(GetLinkedDeviceToken(), "tvt_previous");
  }
}

// The browser step done by hand: the loopback callback is called with the given query (the
// state taken from the authorize URL unless the query names its own).
class CallbackBrowser {
 public:
  explicit CallbackBrowser(std::string query) : query_(std::move(query)) {}
  // Returns at once and leaves the visit to another thread. The flow cannot go on to wait for the
  // callback until this call returns, so a visit made here could block both sides.
  core::Error operator()(std::string_view authorize_url) {
    const std::string url(authorize_url);
    const auto value = [&](std::string_view key) {
      for (const auto& [k, v] : auth::ParseQuery(url.substr(url.find('?') + 1))) {
        if (k == key) return v;
      }
      return std::string();
    };
    // Kept so that a test can probe the same port after the flow has ended.
    redirect_uri_ = value("redirect_uri");
    std::string target = redirect_uri_ + "?" + query_;
    // A query with its own state, such as "code=abc&state=0000", goes out unchanged and so plays
    // the forged callback.
    if (query_.find("state=") == std::string::npos) target += "&state=" + value("state");
    // The target is captured by value because the thread may still run after this function's
    // locals are gone.
    visit_ = std::async(std::launch::async, [target] {
      core::HttpRequest request{.url = target, .timeout = std::chrono::seconds(10)};
      auto reply = core::NewCurlHttpClient()->Do(core::Context::Background(), request);
      return reply ? reply->status : -1;
    });
    return {};
  }
  // Waits for the visit to finish and gives its HTTP status, or -1 if it got no answer. get()
  // empties the future, so a second call gives 0, as does a call before any visit.
  int status() { return visit_.valid() ? visit_.get() : 0; }
  const std::string& redirect_uri() const { return redirect_uri_; }

 private:
  std::string query_;
  std::string redirect_uri_;
  // A future from std::async waits for its task when destroyed, so this object does not go away in
  // the middle of a visit.
  std::future<int> visit_;
};

TEST_F(DeviceLinkTest, AcquireRunsTheBrowserFlowAndAlwaysReleasesThePort) {
  // The order matters: the first reply answers the session exchange, the second the token request.
  const std::vector<ScriptedHttpClient::Reply> approved = {
      {.status = 200, .body = R"({"session_token":"tvs_9"})"},
      {.status = 201, .body = R"({"token":"tvt_fresh"})"}};
  {
    auto client = std::make_shared<ScriptedHttpClient>(approved);
    // The future makes CallbackBrowser impossible to copy, so the lambda holds it by shared
    // pointer, and the test can still ask for its status afterwards.
    auto browser = std::make_shared<CallbackBrowser>("code=abc");
    core::Result<std::string> token = AcquireDeviceToken(
        core::Context::Background(), client, "https://tavelund.kr", "",
        [browser](std::string_view url) { return (*browser)(url); });
    EXPECT_EQ(token.value_or(token.error().message()), "tvt_fresh");
    EXPECT_EQ(browser->status(), 200);
    ASSERT_EQ(client->sent().size(), 2u);
    EXPECT_THAT(client->sent()[0].body, HasSubstr(R"("code":"abc")"));
    // The cookie must carry the session from the first reply, which ties the two requests
    // together.
    EXPECT_EQ(HeaderOf(client->sent()[1], "Cookie"), "tv_session=tvs_9");
  }
  const struct {
    std::string name, query;
    std::string message;
  } refusals[] = {
      {"denied", "error=access_denied", "tavelund 연동이 승인되지 않았습니다: oauth provider error: access_denied"},
      {"forged state", "code=abc&state=0000", "tavelund 연동이 승인되지 않았습니다: " +
                                                  auth::ErrCallbackVerification.message()},
      {"no code", "", "tavelund 연동이 승인되지 않았습니다"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    // The script would approve everything, so a flow that wrongly went on would succeed and leave
    // requests in the record.
    auto client = std::make_shared<ScriptedHttpClient>(approved);
    auto browser = std::make_shared<CallbackBrowser>(c.query);
    core::Result<std::string> token = AcquireDeviceToken(
        core::Context::Background(), client, "https://tavelund.kr", "google",
        [browser](std::string_view url) { return (*browser)(url); });
    ASSERT_FALSE(token);
    EXPECT_THAT(token.error().message(), StartsWith(c.message));
    EXPECT_THAT(token.error(), IsError(ErrLinkNotApproved));
    // Waits until the visit is over, so that the probe below does not overlap with it.
    browser->status();
    EXPECT_TRUE(client->sent().empty()) << "nothing is exchanged after a refused redirect";
    // The port is free again: nothing answers on it any more.
    core::HttpRequest probe{.url = browser->redirect_uri(), .timeout = std::chrono::seconds(5)};
    EXPECT_FALSE(core::NewCurlHttpClient()->Do(core::Context::Background(), probe));
  }

  // No browser at all, or one that cannot start.
  EXPECT_THAT(AcquireDeviceToken(core::Context::Background(), nullptr, "https://tavelund.kr", "", {})
                  .error(),
              IsError(ErrBrowserUnavailable));
  // The opener's own error text must follow the sentinel's message. The client may be null since
  // the flow ends before any request.
  core::Result<std::string> failed = AcquireDeviceToken(
      core::Context::Background(), nullptr, "https://tavelund.kr", "",
      [](std::string_view) { return core::Error::New("xdg-open missing"); });
  EXPECT_EQ(failed.error().message(), "시스템 브라우저를 열 수 없습니다: xdg-open missing");

  // The teacher never comes back: the caller's deadline ends the wait as not approved.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(100));
  // The opener reports success but nobody visits the callback, so only the 100 ms deadline can end
  // the wait.
  core::Result<std::string> waited = AcquireDeviceToken(
      ctx, nullptr, "https://tavelund.kr", "", [](std::string_view) { return core::Error(); });
  cancel();
  EXPECT_THAT(waited.error(), IsError(ErrLinkNotApproved));
}

}  // namespace
}  // namespace tavelund::deploy
