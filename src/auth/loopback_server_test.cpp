/*
 * Drives the sign-in server over real sockets, with httplib playing the browser. Most tests start
 * on port 0, let a visit and a wait overlap on two threads, and then check both what the browser
 * received and what the wait returned. A visit may begin before the wait: the port is already
 * listening, so the connection queues until serving starts. The remaining cases cover a deadline,
 * a port in use and clients that stay silent.
 */
#include "auth/loopback_server.h"

#include <httplib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "auth/errors.h"
#include "support/error_matchers.h"

namespace tavelund::auth {
namespace {

using ::testing::HasSubstr;
using test_support::IsError;

constexpr std::string_view kState = "0123456789abcdef0123456789abcdef";

// A browser coming back: GETs `path` on the server's port from a thread of its own.
std::future<httplib::Result> Visit(int port, std::string path) {
  // The explicit async policy matters: a deferred visit would not run until get(), while the wait
  // on the main thread would already be blocking for it.
  return std::async(std::launch::async, [port, path = std::move(path)] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5);
    return client.Get(path.c_str());
  });
}

TEST(LoopbackServerTest, OtherPathsGet404AndTheWaitGoesOnUntilTheCallback) {
  auto server = LoopbackServer::Start(0);
  ASSERT_TRUE(server) << server.error().message();
  const int port = (*server)->Port();
  ASSERT_GT(port, 0);

  // The wait has its own thread because this test makes two visits one after the other while it
  // runs.
  auto waiting = std::async(std::launch::async, [server = server->get()] {
    return server->WaitForCallback(core::Context::Background(), kState, "n");
  });
  // Collects the 404 before the callback is sent, as the callback ends the wait and closes the
  // server.
  auto not_found = Visit(port, "/favicon.ico").get();
  ASSERT_TRUE(not_found);
  EXPECT_EQ(not_found->status, 404);
  EXPECT_EQ(not_found->get_header_value("Referrer-Policy"), "no-referrer");

  // The wait expects the nonce "n" and this redirect has none, which the nonce rule lets pass.
  auto page = Visit(port, "/callback?code=c1&state=" + std::string(kState)).get();
  auto result = waiting.get();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->Code, "c1");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_THAT(page->body, HasSubstr("로그인 인증 완료"));
}

TEST(LoopbackServerTest, ARefusedRedirectEndsTheWaitWithItsError) {
  auto server = LoopbackServer::Start(0);
  ASSERT_TRUE(server);
  auto callback = Visit((*server)->Port(), "/callback?code=c1&state=forged");
  auto result = (*server)->WaitForCallback(core::Context::Background(), kState, "");
  // The browser and the waiter must both learn of the refusal: the error here, a 400 page below.
  EXPECT_THAT(result.error(), IsError(ErrCallbackVerification));
  auto page = callback.get();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 400);
  EXPECT_THAT(page->body, HasSubstr("잘못된 인증 요청 상태(State)입니다."));
}

TEST(LoopbackServerTest, OnlyGetIsJudged) {
  auto server = LoopbackServer::Start(0);
  ASSERT_TRUE(server);
  const int port = (*server)->Port();
  auto post = std::async(std::launch::async, [port] {
    httplib::Client client("127.0.0.1", port);
    // Code and state are right, so the method alone is the reason for the refusal.
    return client.Post("/callback?code=c1&state=0123456789abcdef0123456789abcdef", "",
                       "text/plain");
  });
  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  // Uses a context that can be cancelled, because a refused POST leaves the wait open and
  // something else has to end it.
  auto waiting = std::async(std::launch::async, [&, server = server->get()] {
    return server->WaitForCallback(ctx, kState, "");
  });
  auto refused = post.get();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 405);
  // The POST did not end the wait: only the cancellation does.
  cancel();
  EXPECT_THAT(waiting.get().error(), IsError(core::ErrCanceled));
}

TEST(LoopbackServerTest, DeadlineEndsTheWaitAndReleasesThePort) {
  auto server = LoopbackServer::Start(0);
  ASSERT_TRUE(server);
  const int port = (*server)->Port();
  // Wait looks at the context about every 20 ms, so the end is noticed shortly after the 50 ms,
  // not exactly then.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(50));
  auto result = (*server)->WaitForCallback(ctx, kState, "");
  EXPECT_THAT(result.error(), IsError(core::ErrDeadlineExceeded));
  EXPECT_FALSE((*server)->Close());  // a second close is a no-op
  // Binding the same number again succeeds just when the first server has let go of its listener.
  auto again = LoopbackServer::Start(port);
  EXPECT_TRUE(again) << again.error().message();
}

TEST(LoopbackServerTest, ATakenPortIsABindError) {
  auto first = LoopbackServer::Start(0);
  ASSERT_TRUE(first);
  // The first server is bound but not serving; holding the port is enough to make the second bind
  // fail.
  auto second = LoopbackServer::Start((*first)->Port());
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error(), IsError(ErrLoopbackBind));
  // The message must name the port, so that a user can see which one is taken.
  EXPECT_THAT(second.error().message(), HasSubstr(std::to_string((*first)->Port())));
}

TEST(LoopbackServerTest, ASilentClientDoesNotHoldUpTheBrowser) {
  auto server = LoopbackServer::Start(0);
  ASSERT_TRUE(server);
  const int port = (*server)->Port();
  // Connections that never send a byte, up to the limit less the browser's.
  int fds[3];
  for (int& fd : fds) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connecting works before anyone accepts, as the system completes the handshake for a
    // listening socket.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  // The visitor gives up reading after 5 seconds while a silent client may take 10 to send its
  // request. A server handling one connection at a time would thus miss the browser's limit, and
  // the check on the visit below would fail.
  auto callback = Visit(port, "/callback?code=c2&state=" + std::string(kState));
  auto result = (*server)->WaitForCallback(core::Context::Background(), kState, "");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->Code, "c2");
  EXPECT_TRUE(callback.get());
  for (int fd : fds) ::close(fd);
}

}  // namespace
}  // namespace tavelund::auth
