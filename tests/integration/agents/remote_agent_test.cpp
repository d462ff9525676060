// Remote agents over real HTTPS: a local cpp-httplib TLS server with a throw-away certificate
// authority, reached as agent.tavelund.kr (a host the outbound URL policy allows) through the HTTP
// client's connect-to mapping to 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "agents/broker.h"
#include "agents/runners.h"
#include "core/files.h"
#include "integration/agents/test_tls.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::agents {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// The certificate, the request URLs and the connect-to mapping all use this name. They must agree,
// or the mapping would not apply or the certificate check would fail.
constexpr std::string_view kHost = "agent.tavelund.kr";
const core::Context kBackground = core::Context::Background();

// Each test gets its own TLS server on a separate thread, adds the handlers it needs and then
// calls the agent code. Handlers run on the server's threads and may capture test locals, because
// those outlive the call that triggers them.
class RemoteAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = tavelund::test_support::MakeTestTls(tavelund::test_support::TestHome() / "tls",
                                          {std::string(kHost)});
    server_ = std::make_unique<httplib::SSLServer>(tls_.cert_file.c_str(), tls_.key_file.c_str());
    ASSERT_TRUE(server_->is_valid());
    // The system picks a free port, and binding before the thread starts means port_ is known
    // before any URL or mapping is built from it.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
  }
  void TearDown() override {
    // Stopping makes listen_after_bind return, which lets the join finish. Destroying a thread
    // that is still joinable would end the program.
    server_->stop();
    thread_.join();
  }

  std::string Port() const { return std::to_string(port_); }
  std::string Url(std::string_view path) const {
    return "https://" + std::string(kHost) + ":" + Port() + std::string(path);
  }
  RemoteOptions Options(bool trust_ca = true, std::chrono::milliseconds limit = 5s) const {
    return {.client = core::NewCurlHttpClient(
                {.connect_to = {std::string(kHost) + ":" + Port() + ":127.0.0.1:" + Port()},
                 .extra_ca_pem = trust_ca ? tls_.ca_pem : std::string()}),
            .time_limit = limit};
  }

  tavelund::test_support::TestTls tls_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(RemoteAgentTest, PostsThePromptAndReadsReplyAndCommands) {
  std::string seen_body, seen_type, seen_method;
  server_->Post("/agent", [&](const httplib::Request& req, httplib::Response& res) {
    seen_body = req.body;
    seen_type = req.get_header_value("Content-Type");
    seen_method = req.method;
    // The unknown "extra" field must be ignored, not reported as a decoding error.
    res.set_content(R"({"reply":"좋아요","commands":["npm test","ls"],"extra":1})",
                    "application/json");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "퀴즈 \"앱\"", Options());
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->reply, "좋아요");
  EXPECT_THAT(reply->commands, ElementsAre("npm test", "ls"));
  EXPECT_EQ(seen_method, "POST");
  EXPECT_EQ(seen_type, "application/json");
  // Only the start is compared because the timestamp differs on every run. The escaped quotes show
  // that the prompt is encoded as JSON.
  EXPECT_THAT(seen_body, StartsWith(R"({"prompt":"퀴즈 \"앱\"","timestamp":")"));
}

// With no "commands" field, each line of the fenced sh block in the reply becomes one command.
TEST_F(RemoteAgentTest, WithoutCommandsTheReplysBlocksAreTheProposals) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"reply":"do:\n```sh\npnpm install\npnpm dev\n```"})", "application/json");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "x", Options());
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_THAT(reply->commands, ElementsAre("pnpm install", "pnpm dev"));
}

TEST_F(RemoteAgentTest, AnErrorStatusCarriesItsBody) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("model overloaded", "text/plain");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "x", Options());
  ASSERT_FALSE(reply);
  // The message joins the status with the response body, so the agent's own explanation reaches
  // the user.
  EXPECT_EQ(reply.error().message(), "원격 에이전트 오류 (HTTP 500): model overloaded");
}

TEST_F(RemoteAgentTest, AnUndecodableAnswerIsReported) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html>hi</html>", "text/html");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "x", Options());
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), StartsWith("원격 응답 디코딩 실패: "));
}

TEST_F(RemoteAgentTest, ASlowAgentTimesOut) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    // The times are spaced on purpose: the call may take 300 ms, the check allows 1200 ms and the
    // answer comes after 1500 ms. Passing the check therefore means the call gave up and did not
    // wait for the answer.
    std::this_thread::sleep_for(1500ms);
    res.set_content(R"({"reply":"late"})", "application/json");
  });
  const auto start = std::chrono::steady_clock::now();
  core::Result<AgentReply> reply =
      CallRemoteAgent(kBackground, Url("/agent"), "x", Options(true, 300ms));
  ASSERT_FALSE(reply);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
  EXPECT_THAT(reply.error().message(), StartsWith("원격 에이전트 호출 실패: Post "));
  // The text carries the transport prefix, while the deadline error stays recognisable as the
  // cause beneath it.
  EXPECT_THAT(reply.error(), test_support::IsError(core::ErrDeadlineExceeded));
}

TEST_F(RemoteAgentTest, ARedirectToALoopbackAddressIsRefused) {
  // Atomic because the handler would count on a server thread while the test reads the value on
  // its own.
  std::atomic<int> loopback_hits = 0;
  server_->Post("/agent", [&](const httplib::Request&, httplib::Response& res) {
    // Status 307 tells the client to repeat the POST with its body, so following it would send the
    // prompt on to the loopback address.
    res.set_redirect("https://127.0.0.1:" + Port() + "/inside", 307);
  });
  server_->Post("/inside", [&](const httplib::Request&, httplib::Response& res) {
    ++loopback_hits;
    res.set_content(R"({"reply":"leaked"})", "application/json");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "비밀 계획", Options());
  ASSERT_FALSE(reply);
  // The message names the redirect target, not the first URL, so the address rule is applied again
  // to the new location.
  EXPECT_EQ(reply.error().message(),
            "원격 에이전트 호출 실패: Post \"https://127.0.0.1:" + Port() +
                "/inside\": 사설 또는 루프백 IP로의 아웃바운드 접근은 차단되었습니다: 127.0.0.1");
  EXPECT_EQ(loopback_hits, 0);
}

TEST_F(RemoteAgentTest, ARedirectToPlainHttpIsRefused) {
  server_->Post("/agent", [&](const httplib::Request&, httplib::Response& res) {
    // Host and port stay the same and only the scheme changes, so the refusal rests on HTTPS
    // alone. Status 308 would also repeat the body.
    res.set_redirect("http://" + std::string(kHost) + ":" + Port() + "/agent", 308);
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "x", Options());
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), HasSubstr("보안 정책상 HTTPS 프로토콜만 허용됩니다 (현재: http)"));
}

TEST_F(RemoteAgentTest, ARedirectWithinThePolicyIsFollowed) {
  server_->Post("/agent", [&](const httplib::Request&, httplib::Response& res) {
    // The relative location is resolved against the current URL, which keeps scheme, host and port
    // within the policy.
    res.set_redirect("/v2/agent", 307);
  });
  server_->Post("/v2/agent", [](const httplib::Request& req, httplib::Response& res) {
    // The handler reports through its command whether the prompt arrived: "echo kept" if the body
    // survived the redirect, "echo lost" if it did not.
    res.set_content(R"({"reply":"moved","commands":["echo )" +
                        std::string(req.body.find("prompt") != std::string::npos ? "kept" : "lost") +
                        R"("]})",
                    "application/json");
  });
  core::Result<AgentReply> reply = CallRemoteAgent(kBackground, Url("/agent"), "x", Options());
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_THAT(reply->commands, ElementsAre("echo kept"));
}

TEST_F(RemoteAgentTest, AnUntrustedCertificateIsATransportFailure) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"reply":"x"})", "application/json");
  });
  // The handler would answer normally. What differs from the successful calls is the missing
  // authority, so the connection fails while the certificate is being checked.
  core::Result<AgentReply> reply =
      CallRemoteAgent(kBackground, Url("/agent"), "x", Options(/*trust_ca=*/false));
  ASSERT_FALSE(reply);
  EXPECT_THAT(reply.error().message(), StartsWith("원격 에이전트 호출 실패: "));
}

TEST_F(RemoteAgentTest, TheBrokerChatsWithARegisteredRemoteAgent) {
  server_->Post("/agent", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"reply":"빌드해 보세요","commands":["pnpm build","pnpm test"]})",
                    "application/json");
  });
  const auto dir = tavelund::test_support::TestHome() / "sessions";
  std::filesystem::create_directories(dir);
  // The broker gets the same remote options as the direct calls, so its requests also reach the
  // local server.
  AgentBroker broker(std::make_shared<SessionManager>(dir), {.remote = Options()});
  auto registered = broker.RegisterRemoteAgent("학교 서버", Url("/agent"));
  ASSERT_TRUE(registered) << registered.error().message();
  // The ID is built from the host and port: dots become dashes, the port is kept and "remote-"
  // goes in front.
  EXPECT_EQ(registered->ID, "remote-agent-tavelund-kr:" + Port());
  auto sent = broker.SendMessage(kBackground, "quiz", registered->ID, "도와줘", "");
  ASSERT_FALSE(sent.error) << sent.error.message();
  ASSERT_TRUE(sent.value && sent.value->Proposal);
  EXPECT_EQ(sent.value->Content, "빌드해 보세요");
  // The agent offers two commands, and the first becomes the message's proposal.
  EXPECT_EQ(sent.value->Proposal->Command, "pnpm build");
  auto history = broker.GetHistory("quiz");
  ASSERT_TRUE(history && history->has_value());
  // One exchange stores two messages, the one sent and the agent's reply.
  EXPECT_EQ((*history)->size(), 2u);
}

}  // namespace
}  // namespace tavelund::agents
