// The server over real loopback sockets: guard, assets, bridge and concurrency.
#include "app/serve/serve_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <csignal>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/serve/request_guard.h"
#include "app/serve/request_limits.h"
#include "kernel/testing/fake_module.h"

namespace tavelund::app::serve {
namespace {

using kernel::fakes::FakeModule;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kToken = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Runs a real server on a free port with one fake module behind it. Run blocks, so it gets its own
// thread; SetUp binds before that thread starts, because Run returns at once on an unbound server.
class ServeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::make_shared<FakeModule>(FakeModule::ValidManifest("hwpform", {"getTemplates"}));
    // An Error is true when it holds a failure, so ASSERT_FALSE means success here; a Result is
    // the other way round.
    ASSERT_FALSE(registry_.Register(module_));
    ASSERT_FALSE(server_.Bind(0));
    ASSERT_GT(server_.port(), 0);
    runner_ = std::thread([this] { server_.Run(); });
  }
  void TearDown() override {
    // Stop has to come before the join, since Run returns only once it is stopped.
    server_.Stop();
    runner_.join();
  }

  // Each request gets a new client and so a new connection, which keeps a refused or reset one
  // from affecting the next. The 10 s read timeout outlasts the 5 s a call may wait in
  // CallsRunConcurrently.
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_.port());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    return client;
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  std::string Origin() const { return "http://" + Host(); }

  // Splices module_id into the JSON unescaped, so it must hold no quotes or backslashes. By
  // default the args are ["hwpform","getTemplates","{}"], where the payload is a string that
  // contains JSON.
  httplib::Result Invoke(httplib::Headers headers, const std::string& module_id = "hwpform") {
    return Client().Post(
        std::string(kBridgeCallPath), headers,
        R"({"method":"InvokeModule","args":[")" + module_id + R"(","getTemplates","{}"]})",
        "application/json");
  }

  kernel::ModuleRegistry registry_;
  std::shared_ptr<FakeModule> module_;
  App app_{registry_};
  // Declared after app_ and so destroyed before it, because the handler keeps a reference to the
  // App.
  ServeServer server_{app_, kToken};
  std::thread runner_;
};

TEST_F(ServeServerTest, UrlCarriesTheTokenInTheFragment) {
  EXPECT_EQ(server_.Url(),
            "http://127.0.0.1:" + std::to_string(server_.port()) + "/#token=" + kToken);
}

TEST_F(ServeServerTest, ServesThePageWithTypeAndPolicy) {
  auto res = Client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), kContentSecurityPolicy);
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "same-origin");
  EXPECT_THAT(res->body, HasSubstr("<html lang=\"ko\">"));

  // Nothing is compressed on loopback, whatever the browser accepts (see SendBytes).
  for (const PackedAsset& asset : AllPackedAssets()) {
    // Offers compression so that a server using it would be caught. The header is checked as well
    // as the size, since httplib can unpack a compressed body by itself.
    auto packed = Client().Get(std::string(asset.path), {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200);
    EXPECT_FALSE(packed->has_header("Content-Encoding")) << asset.path;
    EXPECT_EQ(packed->body.size(), asset.bytes.size()) << asset.path;
    EXPECT_EQ(packed->get_header_value("Content-Type"), asset.mime_type);
  }

  auto missing = Client().Get("/nope.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST_F(ServeServerTest, BridgeCallsWithTokenAndOwnOriginRun) {
  auto res = Invoke({{std::string(kTokenHeader), kToken}, {"Origin", Origin()}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Two layers of JSON: the module's result text {"ok":true} travels as a string value, hence the
  // escaped quotes.
  EXPECT_EQ(res->body, R"({"ok":true,"value":"{\"ok\":true}"})");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(module_->last_operation(), "getTemplates");

  // Sends no Origin: the token is enough without one. The value is an object here, not a string,
  // because GetAppInfo gives a record.
  auto info = Client().Post(std::string(kBridgeCallPath), {{std::string(kTokenHeader), kToken}},
                            R"({"method":"GetAppInfo","args":[]})", "application/json");
  ASSERT_TRUE(info);
  EXPECT_THAT(info->body, StartsWith(R"({"ok":true,"value":{"version":"0.1.96")"));
}

TEST_F(ServeServerTest, ForeignHostIsRefusedForPagesAndBridge) {
  auto page = Client().Get("/", {{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 403);
  EXPECT_EQ(page->body, "forbidden\n");
  // The port and the token are right, so the host name alone must cause the refusal.
  auto bridge = Invoke({{"Host", "evil.example:" + std::to_string(server_.port())},
                        {std::string(kTokenHeader), kToken}});
  ASSERT_TRUE(bridge);
  EXPECT_EQ(bridge->status, 403);
  EXPECT_EQ(module_->last_operation(), "") << "a refused call reaches no module";
}

TEST_F(ServeServerTest, WrongMissingTokenOrForeignOriginIsRefusedAndRunsNothing) {
  // No token, a wrong token, the right token from another site, and the right token with "null",
  // the origin browsers send for sandboxed frames.
  for (const httplib::Headers& headers :
       {httplib::Headers{}, httplib::Headers{{std::string(kTokenHeader), "b"}},
        httplib::Headers{{std::string(kTokenHeader), kToken}, {"Origin", "http://evil.example"}},
        httplib::Headers{{std::string(kTokenHeader), kToken}, {"Origin", "null"}}}) {
    auto res = Invoke(headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    // The body is the same for each of these causes, so it does not tell which check failed.
    EXPECT_EQ(res->body, "forbidden\n");
  }
  EXPECT_EQ(module_->last_operation(), "");
  // A CORS preflight from anywhere is refused as well: no bridge request without the token.
  auto preflight = Client().Options(std::string(kBridgeCallPath), {{"Origin", "http://evil.example"}});
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 403);
}

TEST_F(ServeServerTest, CallsRunConcurrently) {
  // Every call waits until all of them have arrived: only a server that runs them at once ends.
  constexpr int kCalls = 4;
  std::mutex mutex;
  std::condition_variable arrived;
  int waiting = 0;
  // The lambda uses the test's locals by reference, so they must outlive the calls.
  module_->OnInvoke([&](std::string_view) -> core::Partial<std::string> {
    std::unique_lock lock(mutex);
    ++waiting;
    arrived.notify_all();
    // wait_for releases the mutex while it waits, so other calls can enter and raise the count. If
    // calls ran one at a time, the first would wait 5 s with the count at 1 and answer "alone".
    const bool all =
        arrived.wait_for(lock, std::chrono::seconds(5), [&] { return waiting >= kCalls; });
    return {all ? "\"together\"" : "\"alone\"", {}};
  });
  // Declared after the state the lambda uses: futures from std::async wait in their destructors,
  // so the client threads end before that state is destroyed.
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < kCalls; ++i) {
    // The async policy forces a thread for each call. The default may defer the work until get(),
    // which would send the requests one after another.
    calls.push_back(std::async(std::launch::async, [this] {
      auto res = Invoke({{std::string(kTokenHeader), kToken}});
      return res ? res->body : std::string("no answer");
    }));
  }
  for (auto& call : calls) EXPECT_EQ(call.get(), R"({"ok":true,"value":"\"together\""})");
}

TEST_F(ServeServerTest, OversizedRequestsAreRefusedBeforeTheirBodyRuns) {
  // The client keeps writing after the server has answered and closed; a write to the closed
  // socket must fail rather than end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  const httplib::Headers token{{std::string(kTokenHeader), kToken}};
  // A chunked body has no declared length; the limit still holds.
  std::size_t sent = 0;
  const std::string chunk(1 << 20, 'x');
  auto chunked = Client().Post(
      std::string(kBridgeCallPath), token,
      [&](std::size_t, httplib::DataSink& sink) {
        // Offers more than 8 MiB beyond the limit before ending the body, so the test finishes
        // even if the server never closes the connection. Returning the result of the write lets
        // the client give up once the socket is closed.
        if (sent > kMaxBodyBytes + 8 * chunk.size()) {
          sink.done();
          return true;
        }
        sent += chunk.size();
        return sink.write(chunk.data(), chunk.size());
      },
      "application/json");
  if (chunked) {  // the server may also reset the connection while the client still sends
    EXPECT_EQ(chunked->status, 413);
    EXPECT_THAT(chunked->body, HasSubstr("요청 본문이 너무 큽니다"));
  }
  EXPECT_EQ(module_->last_operation(), "") << "nothing of it ran";

  httplib::Headers flood = token;
  // Each line takes 34 to 37 bytes with its separators, so the 2000 fields come to about 73 kB.
  for (int i = 0; i < 2000; ++i) flood.emplace("X-Filler-" + std::to_string(i), std::string(20, 'y'));
  auto big_head = Client().Get("/", flood);
  // No answer is accepted too, as the connection may break while the head is still being sent; an
  // answer must be 431.
  if (big_head) {
    EXPECT_EQ(big_head->status, 431);
  }

  httplib::Headers many;
  // Counts up to and including kMaxHeaderFields, which makes one field too many even before the
  // client adds its own, such as Host.
  for (std::size_t i = 0; i <= kMaxHeaderFields; ++i) many.emplace("X-" + std::to_string(i), "1");
  auto many_fields = Client().Get("/", many);
  ASSERT_TRUE(many_fields);
  EXPECT_EQ(many_fields->status, 431);

  // The server still answers afterwards.
  auto res = Invoke(token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServeServerTest, OnlyTheCallPathAndPageMethodsAreServed) {
  const httplib::Headers token{{std::string(kTokenHeader), kToken}};
  // The token is valid, so the path alone leads to the 404, and the answer still has the bridge's
  // JSON form.
  auto old_path = Client().Post("/__bridge/InvokeModule", token, "{}", "application/json");
  ASSERT_TRUE(old_path);
  EXPECT_EQ(old_path->status, 404);
  EXPECT_THAT(old_path->body, HasSubstr(R"("ok":false)"));
  // Sent without a token: a page path refuses the method with 405, not the missing token with 403.
  auto post_page = Client().Post("/", "{}", "application/json");
  ASSERT_TRUE(post_page);
  EXPECT_EQ(post_page->status, 405);
  // The valid token takes this past the guard, so the failure is a 400 about the call's format,
  // not a 403.
  auto unreadable = Client().Post(std::string(kBridgeCallPath), token, "not json", "text/plain");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->status, 400);
  EXPECT_THAT(unreadable->body, HasSubstr("브리지 호출 형식이 올바르지 않습니다"));
  auto head = Client().Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
}

TEST_F(ServeServerTest, ATakenPortIsRefusedNotShared) {
  kernel::ModuleRegistry registry;
  App app(registry);
  ServeServer second(app, kToken);
  // The fixture's server is listening on this port. Socket options that let two servers share a
  // port would split the connections between them, so this Bind has to fail.
  const core::Error err = second.Bind(server_.port());
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), HasSubstr("포트를 열 수 없습니다"));
}

// Uses no fixture, because ServeServerTest already starts Run in SetUp.
TEST(ServeServerStopTest, StopBeforeRunMakesRunReturn) {
  kernel::ModuleRegistry registry;
  App app(registry);
  ServeServer server(app, kToken);
  ASSERT_FALSE(server.Bind(0));
  // The stop must be remembered, not just wake a running loop; otherwise Run would block and the
  // test would hang.
  server.Stop();
  server.Run();  // returns at once
  SUCCEED();
}

}  // namespace
}  // namespace tavelund::app::serve
