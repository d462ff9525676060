/*
 * Drives the libcurl client over real loopback connections to small httplib servers and checks
 * what arrives on both sides. A typical test starts a LocalServer, registers handlers, sends one
 * request through Do and inspects the response or the wrapped error. Handlers run on the server's
 * threads, so what they share with the test is atomic, guarded by a mutex, or changed only between
 * requests. Redirect tests pass a vet_redirect callback, since following any redirect requires
 * one. Timing tests keep their limits far apart, so it is clear which limit ended the request.
 */
#include "core/http_client.h"
#include "core/http_redirect.h"
#include "support/error_matchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tavelund::core {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// A plain-HTTP server on 127.0.0.1 with a port of its own, stopped when the test ends.
class LocalServer {
 public:
  // Binding comes first, so the port is known before the thread starts. The wait lets a test send
  // its request, or end early, only once the server is really running. Handlers are added
  // afterwards, before the first request.
  LocalServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // stop makes listen_after_bind return, which lets the join finish. Destroying a thread that is
  // still joinable would end the process.
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  httplib::Server& server() { return server_; }
  int port() const { return port_; }
  std::string Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// A redirect check that lets every target through, for tests about what happens after it.
Error AnyTarget(std::string_view) { return {}; }

TEST(HttpClientTest, PostsBodyAndHeadersAndReadsTheAnswer) {
  LocalServer local;
  local.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 201;
    // Sends the received Content-Type back under another name, so the test can see that the
    // request header arrived.
    res.set_header("X-Seen-Type", req.get_header_value("Content-Type"));
    res.set_content("got:" + req.body, "text/plain");
  });
  auto client = NewCurlHttpClient();
  Result<HttpResponse> response = client->Do(
      Context::Background(), {.method = "POST",
                              .url = local.Url("/echo"),
                              .headers = {{"Content-Type", "application/json"}},
                              .body = R"({"a":1})"});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"(got:{"a":1})");
  // Both spellings must find the header: names are lower-cased on arrival, and the wanted name is
  // lower-cased at lookup.
  EXPECT_EQ(response->Header("x-seen-type"), "application/json");
  EXPECT_EQ(response->Header("X-SEEN-TYPE"), "application/json");
}

TEST(HttpClientTest, AnErrorStatusIsAResponse) {
  LocalServer local;
  local.server().Get("/fail", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("boom", "text/plain");
  });
  Result<HttpResponse> response =
      NewCurlHttpClient()->Do(Context::Background(), {.url = local.Url("/fail")});
  // A Result fails only when no usable answer arrived; a 500 keeps its status and body for the
  // caller to judge.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(response->body, "boom");
}

TEST(HttpClientTest, TotalTimeOutEndsASlowAnswer) {
  LocalServer local;
  local.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  const auto start = std::chrono::steady_clock::now();
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.url = local.Url("/slow"), .timeout = 200ms});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(ErrDeadlineExceeded)) << response.error().message();
  EXPECT_THAT(response.error().message(), HasSubstr("Get \"" + local.Url("/slow") + "\""));
  // The handler sleeps 1500 ms, so returning within 1200 ms shows that the client gave up by
  // itself. The time is taken before the server's destructor, which may wait for the sleeping
  // handler.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
}

TEST(HttpClientTest, ContextCancellationEndsTheRequest) {
  LocalServer local;
  local.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1500ms);
    res.set_content("late", "text/plain");
  });
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Cancels while the handler is still sleeping. The request's default time-out of 30 s is far
  // off, so only the context can end the call this early.
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(150ms);
    cancel();
  });
  Result<HttpResponse> response = NewCurlHttpClient()->Do(ctx, {.url = local.Url("/slow")});
  // Joined before the first assertion: a failing ASSERT returns at once, and leaving with a
  // joinable thread would terminate the test program.
  canceller.join();
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(ErrCanceled)) << response.error().message();
}

TEST(HttpClientTest, FollowsRedirectsAfterVettingEachTarget) {
  LocalServer local;
  // A 307 keeps the method, so /b has to be registered for POST as well; the 302 from there turns
  // the request into a GET for /c.
  local.server().Post("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/b", 307);
  });
  local.server().Post("/b", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/c", 302);
  });
  local.server().Get("/c", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("end body=" + req.body, "text/plain");
  });
  std::vector<std::string> vetted;
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.method = "POST",
                              .url = local.Url("/a"),
                              .body = "x",
                              .vet_redirect = [&](std::string_view target) {
                                vetted.emplace_back(target);
                                return Error();
                              }});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "end body=");  // 302 after POST continues as GET without body
  EXPECT_EQ(response->url, local.Url("/c"));
  // The servers send relative Locations, yet the callback gets absolute addresses, in the order
  // they are followed and without the first URL.
  EXPECT_THAT(vetted, ::testing::ElementsAre(local.Url("/b"), local.Url("/c")));
}

TEST(HttpClientTest, ARefusedRedirectTargetIsNeverRequested) {
  LocalServer local;
  std::atomic<int> target_hits = 0;
  local.server().Post("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/secret", 307);
  });
  // Registered for POST because a followed 307 would arrive as one, so a wrongly sent request
  // would be counted here.
  local.server().Post("/secret", [&](const httplib::Request&, httplib::Response& res) {
    ++target_hits;
    res.set_content("leaked", "text/plain");
  });
  const Error refusal = Error::New("not there");
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.method = "POST",
                              .url = local.Url("/a"),
                              .body = "prompt",
                              .vet_redirect = [&](std::string_view) { return refusal; }});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(refusal));
  // The message names the refused target, not the address first asked for, and keeps the method of
  // the original request.
  EXPECT_EQ(response.error().message(), "Post \"" + local.Url("/secret") + "\": not there");
  EXPECT_EQ(target_hits, 0);
}

// What a listener on another origin received: every request's headers and body.
struct Received {
  // Record runs on a server thread while the test reads from its own, so both take this lock.
  std::mutex mu;
  std::vector<std::map<std::string, std::string>> headers;
  std::vector<std::string> bodies;
  void Record(const httplib::Request& req) {
    std::lock_guard lock(mu);
    std::map<std::string, std::string> seen;
    // The map compares names exactly, so lookups must use the spelling that was sent. If a name is
    // repeated, the last value stays.
    for (const auto& [name, value] : req.headers) seen[name] = value;
    headers.push_back(std::move(seen));
    bodies.push_back(req.body);
  }
};

TEST(HttpClientTest, ACrossOriginRedirectCarriesNoCredentialsAndNoBody) {
  LocalServer origin;
  LocalServer elsewhere;  // another port: another origin
  Received received;
  elsewhere.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    received.Record(req);
    res.set_content("landed", "text/plain");
  });
  // Accepts POST too, so a body sent on by mistake would be recorded and break the count below
  // instead of disappearing in a 404.
  elsewhere.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    received.Record(req);
    res.set_content("landed", "text/plain");
  });
  // The handler reads this through a reference. It changes only between calls, when no request is
  // under way, so one route can serve all five statuses.
  int status_to_send = 0;
  origin.server().Post("/up", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(elsewhere.Url("/catch"), status_to_send);
  });
  const std::vector<std::pair<std::string, std::string>> secrets = {
      {"Authorization", "Bearer session-token"},
      {"Cookie", "tv_session=s"},
      {"X-Tavelund-Token", "serve-token"},
      {"Content-Type", "application/octet-stream"},
      {"Accept", "application/json"}};
  auto client = NewCurlHttpClient();
  // After a POST these three continue as a GET without a body, so the redirect can be followed
  // once the private headers are gone.
  for (int status : {301, 302, 303}) {
    status_to_send = status;
    Result<HttpResponse> response = client->Do(
        Context::Background(), {.method = "POST", .url = origin.Url("/up"), .headers = secrets,
                                .body = "upload body", .vet_redirect = AnyTarget});
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->body, "landed");
  }
  // These two require the same method and body again. Going to another origin, the client refuses
  // before it contacts the second server.
  for (int status : {307, 308}) {
    status_to_send = status;
    Result<HttpResponse> response = client->Do(
        Context::Background(), {.method = "POST", .url = origin.Url("/up"), .headers = secrets,
                                .body = "upload body", .vet_redirect = AnyTarget});
    ASSERT_FALSE(response) << status;
    EXPECT_THAT(response.error(), test_support::IsError(ErrHttpRedirectResendsBody));
  }
  std::lock_guard lock(received.mu);
  ASSERT_EQ(received.headers.size(), 3u);  // the three requests turned into GET, nothing more
  for (std::size_t i = 0; i < received.headers.size(); ++i) {
    // Content-Type goes as well, since it described a body that is no longer sent. Accept, checked
    // below, shows that harmless headers still travel.
    for (const char* name : {"Authorization", "Cookie", "X-Tavelund-Token", "Content-Type"}) {
      EXPECT_FALSE(received.headers[i].contains(name)) << name;
    }
    EXPECT_EQ(received.headers[i]["Accept"], "application/json");
    EXPECT_EQ(received.bodies[i], "");
  }
}

// The counterpart of the test before: host and port stay the same, so the 308 may repeat the POST
// with its Authorization header and full body.
TEST(HttpClientTest, ARedirectWithinTheOriginKeepsCredentialsAndBody) {
  LocalServer origin;
  Received received;
  origin.server().Post("/old", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/new", 308);
  });
  origin.server().Post("/new", [&](const httplib::Request& req, httplib::Response& res) {
    received.Record(req);
    res.set_content("ok", "text/plain");
  });
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.method = "POST",
                              .url = origin.Url("/old"),
                              .headers = {{"Authorization", "Bearer t"}},
                              .body = "payload",
                              .vet_redirect = AnyTarget});
  ASSERT_TRUE(response) << response.error().message();
  ASSERT_EQ(received.bodies.size(), 1u);
  EXPECT_EQ(received.bodies[0], "payload");
  EXPECT_EQ(received.headers[0]["Authorization"], "Bearer t");
}

TEST(HttpClientTest, ARedirectNobodyCheckedIsNotFollowed) {
  LocalServer local;
  std::atomic<int> target_hits = 0;
  local.server().Get("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/b", 302);
  });
  local.server().Get("/b", [&](const httplib::Request&, httplib::Response& res) {
    ++target_hits;
    res.set_content("b", "text/plain");
  });
  // No vet_redirect is given. The call fails at the first redirect, and the counter shows that /b
  // was never asked for.
  Result<HttpResponse> response =
      NewCurlHttpClient()->Do(Context::Background(), {.url = local.Url("/a")});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(ErrHttpRedirectUnchecked));
  EXPECT_EQ(target_hits, 0);
}

TEST(HttpClientTest, AStalledAnswerEndsAfterTheIdleLimit) {
  LocalServer local;
  std::mutex mu;
  std::condition_variable released_cv;
  bool released = false;
  local.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [&](std::size_t, httplib::DataSink& sink) {
                                       // The 11 bytes start the answer, so this tests a transfer
                                       // that stops midway, not a server that never replies.
                                       sink.write("first bytes", 11);
                                       // Then nothing, until the test is over.
                                       std::unique_lock lock(mu);
                                       // The 60 s cap keeps the handler from waiting forever if
                                       // the release never comes.
                                       released_cv.wait_for(lock, 60s, [&] { return released; });
                                       sink.done();
                                       return true;
                                     });
  });
  // The idle limit of 1 s is far below the total of 120 s, so an early end can only come from the
  // stall check.
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(),
      {.url = local.Url("/trickle"), .timeout = 120s, .stall_timeout = 1s});
  {
    // Released before any assertion. Otherwise a failing one would leave the handler waiting, and
    // the server's destructor with it, until the cap runs out.
    std::lock_guard lock(mu);
    released = true;
  }
  released_cv.notify_all();
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(ErrHttpStalled))
      << response.error().message();
}

TEST(HttpClientTest, DiscardedBodiesAreNeverHeldYetRedirectsAndStatusStillCount) {
  LocalServer local;
  local.server().Post("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/big", 307);
    // The redirect has a body of its own, which must be read to its end and dropped; breaking off
    // there would lose the hop to /big.
    res.set_content(std::string(64 * 1024, 'r'), "text/plain");
  });
  local.server().Post("/big", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 404;
    res.set_content(req.body + std::string(8 * 1024 * 1024, 'x'), "text/plain");
  });
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.method = "POST",
                              .url = local.Url("/a"),
                              .body = "notice",
                              .vet_redirect = AnyTarget,
                              .discard_body = true});
  ASSERT_TRUE(response) << response.error().message();
  // The client breaks off the 8 MiB answer at its first piece, which curl reports as a write
  // error. The status from the headers must still come back as a normal response.
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->url, local.Url("/big"));
  EXPECT_EQ(response->body, "");
}

TEST(HttpClientTest, RefuseModeAnswersTheRedirectItself) {
  LocalServer local;
  local.server().Get("/a", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/b", 302);
  });
  // No vet_redirect is needed here, because nothing is followed.
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(), {.url = local.Url("/a"), .redirects = RedirectMode::kRefuse});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 302);
  // The header is given as received, still relative, unlike the absolute target a vetting callback
  // gets.
  EXPECT_EQ(response->Header("location"), "/b");
}

TEST(HttpClientTest, StopsAfterTooManyRedirects) {
  LocalServer local;
  local.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/loop", 302);
  });
  // Three redirects are followed, so /loop is requested four times; the fourth answer is one
  // redirect too many.
  Result<HttpResponse> response = NewCurlHttpClient()->Do(
      Context::Background(),
      {.url = local.Url("/loop"), .max_redirects = 3, .vet_redirect = AnyTarget});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error(), test_support::IsError(ErrHttpTooManyRedirects));
}

TEST(HttpClientTest, BodyLimitRefusesALargerBody) {
  LocalServer local;
  local.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(10000, 'x'), "text/plain");
  });
  auto client = NewCurlHttpClient();
  Result<HttpResponse> refused =
      client->Do(Context::Background(), {.url = local.Url("/big"), .body_limit = 100});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error(), test_support::IsError(ErrHttpBodyTooLarge));
  // The same body with a limit of exactly its size must pass: the limit is the largest size
  // allowed, not the first one refused.
  Result<HttpResponse> fits =
      client->Do(Context::Background(), {.url = local.Url("/big"), .body_limit = 10000});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->body.size(), 10000u);
}

TEST(HttpClientTest, BodySinkGetsEachResponsesPiecesWithItsStatus) {
  LocalServer local;
  local.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/big");
    res.set_content("redirect body", "text/plain");
  });
  local.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(200000, 'b'), "application/octet-stream");
  });
  std::map<int, std::string> seen;
  auto sink = [&](int status, std::string_view piece) -> Error {
    // A body can arrive in several pieces, so they are joined per status. That also keeps the
    // redirect's text apart from the final answer's.
    seen[status].append(piece);
    return {};
  };
  auto response = NewCurlHttpClient()->Do(Context::Background(),
                                          {.url = local.Url("/moved"),
                                           .vet_redirect = AnyTarget,
                                           .body_sink = sink});
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->status, 200);
  // What went to the sink is not stored a second time in the response.
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(seen[200], std::string(200000, 'b'));
  EXPECT_EQ(seen[302], "redirect body");

  // A failing sink stops the transfer; its error comes back wrapped.
  const Error full = Error::New("disk full");
  auto stopped = NewCurlHttpClient()->Do(
      Context::Background(),
      {.url = local.Url("/big"), .body_sink = [&](int, std::string_view) { return full; }});
  ASSERT_FALSE(stopped);
  EXPECT_THAT(stopped.error(), test_support::IsError(full));
  EXPECT_THAT(stopped.error().message(), HasSubstr("disk full"));
}

TEST(HttpClientTest, ConnectToMapsAHostNameToTheLocalServer) {
  LocalServer local;
  local.server().Get("/who", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Host"), "text/plain");
  });
  const std::string port = std::to_string(local.port());
  // Names under .invalid never resolve in DNS, so an answer proves that the connection was
  // re-routed to the local server.
  auto client = NewCurlHttpClient(
      {.connect_to = {"agent.example.invalid:" + port + ":127.0.0.1:" + port}});
  Result<HttpResponse> response = client->Do(
      Context::Background(), {.url = "http://agent.example.invalid:" + port + "/who"});
  ASSERT_TRUE(response) << response.error().message();
  // Only the connection is redirected: the Host header still carries the name and port from the
  // URL.
  EXPECT_EQ(response->body, "agent.example.invalid:" + port);
}

TEST(HttpClientTest, TransportFailureNamesTheAddress) {
  const std::string url = "http://127.0.0.1:1/";  // a privileged port nothing listens on
  Result<HttpResponse> response = NewCurlHttpClient()->Do(Context::Background(), {.url = url});
  ASSERT_FALSE(response);
  // Only the prefix is compared, because the reason after it is curl's own text and can differ
  // between systems.
  EXPECT_THAT(response.error().message(), HasSubstr("Get \"" + url + "\": "));
}

// A file: URL must fail even though the path may well exist, since curl is limited to http and
// https.
TEST(HttpClientTest, OtherSchemesAreNotSpoken) {
  Result<HttpResponse> response =
      NewCurlHttpClient()->Do(Context::Background(), {.url = "file:///etc/passwd"});
  ASSERT_FALSE(response);
}

}  // namespace
}  // namespace tavelund::core
