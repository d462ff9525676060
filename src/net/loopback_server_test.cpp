// The shared server over real loopback sockets, with a small handler: what the server itself
// owns (admission before the body, file streaming, deferred answers, refusals). Serve mode's
// own tests cover the limits and the shedding under a real handler.
#include "net/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::net {
namespace {

using test_support::TestHome;

class FileHandler : public Handler {
 public:
  // Sees the head alone, before any body is read. One X-Refuse value is refused with 403; every
  // other request may carry at most 10 bytes of body, so "hello" passes and eleven bytes do not.
  Admission Admit(const Request& head) const override {
    if (head.Values("X-Refuse").size() == 1) return {.status = 403, .reason = "refused"};
    return {.body_limit = 10};
  }
  Reply Answer(Request&& request) const override {
    if (request.target == "/later") {
      // The body moves into the closure because the answer runs later on a worker thread, after
      // this call and its request reference are done with.
      return Deferred([body = std::move(request.body)] {
        return Response{.status = 202, .body = "later:" + body};
      });
    }
    const std::string path = (TestHome() / "big.bin").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FileBody file{core::UniqueFd(fd), 0};
    // Seeking to the end returns the length but leaves the descriptor's offset there, so streaming
    // has to start from an explicit position.
    file.size = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
    Response res{.body = std::move(file), .head_only = request.method == "HEAD"};
    res.Set("Content-Type", "application/octet-stream");
    return res;
  }
  // Echoing the method lets a test see that a refusal the server decides itself, such as 413,
  // still gets its body from the handler.
  Response Refusal(int status, const Request& head) const override {
    return Response{.status = status, .body = "no:" + std::string(head.method)};
  }
};

class LoopbackServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binding happens before the thread starts, so the port is known when Client() reads it. Port
    // 0 keeps parallel test runs from colliding.
    ASSERT_FALSE(server_.Bind(0));
    runner_ = std::thread([this] { server_.Run(); });
  }
  void TearDown() override {
    // Stop must come before join: Run serves until it is stopped, so joining first would hang.
    server_.Stop();
    runner_.join();
  }
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_.port());
    client.set_read_timeout(10);
    return client;
  }

  FileHandler handler_;
  // Declared after handler_, so it is destroyed first and never outlives the handler it refers to.
  LoopbackServer server_{handler_, {.worker_threads = 2, .log_name = "test"}};
  std::thread runner_;
};

TEST_F(LoopbackServerTest, StreamsAFileLargerThanTheSocketBuffersWholeAndKeepsTheConnection) {
  std::string big(5 * 1024 * 1024 + 3, '\0');
  // The pattern repeats every 251 bytes, which does not divide a power-of-two buffer: a lost
  // 4096-byte chunk shifts the pattern by 80 and the comparison fails.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  test_support::WriteText(TestHome() / "big.bin", big);
  httplib::Client client = Client();
  client.set_keep_alive(true);
  // The second round goes out on the kept connection, so it also checks that the first response
  // ended exactly where its length said.
  for (int round = 0; round < 2; ++round) {
    auto res = client.Get("/big.bin");
    ASSERT_TRUE(res) << round;
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(res->body == big) << "round " << round << ": " << res->body.size() << " bytes";
  }
  auto head = client.Head("/big.bin");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(big.size()));
  EXPECT_TRUE(head->body.empty());
}

TEST_F(LoopbackServerTest, AClientLeavingMidFileCostsNeitherTheProcessNorTheServer) {
  // Runs with SIGPIPE's default action, as the programs do: were the signal raised, the test
  // process would end here.
  test_support::WriteText(TestHome() / "big.bin", std::string(20 * 1024 * 1024, 'x'));
  for (int round = 0; round < 3; ++round) {
    // A raw socket is needed because the HTTP client would read the response to its end.
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(server_.port()))};
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const std::string request = "GET /big.bin HTTP/1.1\r\nHost: x\r\n\r\n";
    // MSG_NOSIGNAL keeps this send from raising SIGPIPE itself, so only the server's writes are
    // under test.
    ASSERT_EQ(::send(sock, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char first[4096];
    // Waiting for the first bytes makes sure the response has begun before the socket closes.
    ASSERT_GT(::recv(sock, first, sizeof first, 0), 0);
    // Unread bytes make close send a reset: the server's next write fails at once.
    ::close(sock);
  }
  auto res = Client().Post("/later", "still", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "later:still");
}

TEST_F(LoopbackServerTest, DeferredAnswerGetsTheBodyAndAdmissionRefusesBeforeIt) {
  auto later = Client().Post("/later", "hello", "text/plain");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->status, 202);
  EXPECT_EQ(later->body, "later:hello");

  // Eleven bytes is one over the limit that Admit names.
  auto too_big = Client().Post("/later", std::string(11, 'x'), "text/plain");
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  EXPECT_EQ(too_big->body, "no:POST");

  auto refused = Client().Post("/later", {{"X-Refuse", "1"}}, "hello", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  // The body was never read, so on a kept connection its bytes would be taken for the next
  // request's head.
  EXPECT_EQ(refused->get_header_value("Connection"), "close");
}

}  // namespace
}  // namespace tavelund::net
