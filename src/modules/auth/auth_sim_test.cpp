// The Google sign-in end to end against tavelund-platform-sim, with a real browser step: Debian's
// Chromium, headless, sent to the simulator's authorize page and redirected by it to the
// editor's loopback callback. The simulator's host name is mapped to 127.0.0.1 for that browser
// only, and only the simulator's certificate (checked against its CA here) is accepted by it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "auth/testing/fake_sign_in.h"
#include "core/base64.h"
#include "core/files.h"
#include "core/http_client.h"
#include "core/subprocess.h"
#include "kernel/registry.h"
#include "modules/auth/auth_module.h"
#include "simulator/testing/running_simulator.h"
#include "support/temp_home.h"

namespace tavelund::modules::auth {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The .test domain is reserved and has no public DNS entry. The same name serves as the base URL,
// the TLS server name and the browser's host rule, so the three must agree.
constexpr std::string_view kAuthHost = "auth.velmora.test";
constexpr const char* kChromium = "/usr/bin/chromium";

// The Base64 SHA-256 of the public key of the certificate the simulator presents for `host`,
// once that certificate has been verified against the simulator's CA; "" when it is not.
std::string VerifiedLeafKeyHash(int port, const fs::path& ca) {
  // Every failed step below falls through to the cleanup with hash still empty, and SetUp() stops
  // on an empty hash.
  SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
  std::string hash;
  // No default trust store is loaded, so only a chain that ends at the simulator's CA can verify.
  if (SSL_CTX_load_verify_locations(tls, ca.c_str(), nullptr) == 1) {
    SSL_CTX_set_verify(tls, SSL_VERIFY_PEER, nullptr);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      SSL* ssl = SSL_new(tls);
      SSL_set_fd(ssl, fd);
      const std::string host(kAuthHost);
      // The first call tells the server which certificate to present, the second makes
      // verification compare the name in it. Both must come before the handshake.
      SSL_set_tlsext_host_name(ssl, host.c_str());
      SSL_set1_host(ssl, host.c_str());
      if (SSL_connect(ssl) == 1 && SSL_get_verify_result(ssl) == X509_V_OK) {
        // The get1 form returns a reference the caller owns, hence the X509_free below.
        X509* leaf = SSL_get1_peer_certificate(ssl);
        unsigned char* der = nullptr;
        // With der null, OpenSSL allocates the buffer and the caller frees it. The bytes are the
        // whole DER public key structure, algorithm included, which is what Chromium hashes for
        // its SPKI list. The 32-byte digest becomes 44 Base64 characters.
        const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(leaf), &der);
        unsigned char digest[SHA256_DIGEST_LENGTH];
        SHA256(der, static_cast<std::size_t>(len), digest);
        hash = core::Base64Encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest));
        OPENSSL_free(der);
        X509_free(leaf);
      }
      // SSL_set_fd leaves the socket with the caller, so it is closed separately.
      SSL_free(ssl);
    }
    ::close(fd);
  }
  SSL_CTX_free(tls);
  return hash;
}

// SetUp() has to start the simulator before it can compute the key hash or build a module, as both
// need its port, CA or client options. On teardown kernel_ goes first, then page_, whose
// destructor waits for a Chromium still running, and sim_ last, so the server outlives its
// browser.
class AuthSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a fatal failure in SetUp() keeps the test body from running, so the tests may rely
    // on sim_ and key_hash_ being set.
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed";
    auto started = sim::testing::RunningSimulator::Start();
    ASSERT_TRUE(started) << started.error().message();
    sim_ = std::move(*started);
    key_hash_ = VerifiedLeafKeyHash(sim_->port(), sim_->ca_path());
    ASSERT_FALSE(key_hash_.empty()) << "the simulator's certificate did not verify against its CA";
    Restart();
  }

  // A fresh module, as in a new editor process.
  void Restart() {
    kernel_ = std::make_unique<kernel::ModuleRegistry>();
    ASSERT_FALSE(kernel_->Register(std::make_shared<Module>(ModuleSetup{
        .base_url = "https://" + std::string(kAuthHost),
        .open_browser = [this](std::string_view url) { return OpenInChromium(url); },
        .client = core::NewCurlHttpClient(sim_->ClientOptions()),
        .profiles_path = profiles_,
    })));
  }

  // The test's browser: Chromium loads `url` (after `tamper_` had its say), follows the
  // simulator's redirect and prints the page it ends on. Runs on its own; Browse() waits for it.
  core::Error OpenInChromium(std::string_view url) {
    std::string target(url);
    if (tamper_) target = tamper_(target);
    const std::string port = std::to_string(sim_->port());
    core::Command chromium{
        .program = kChromium,
        .args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--no-first-run", "--user-data-dir=" + (test_support::TestHome() / "chromium").string(),
                 "--host-resolver-rules=MAP " + std::string(kAuthHost) + ":443 127.0.0.1:" + port,
                 "--ignore-certificate-errors-spki-list=" + key_hash_, "--dump-dom", target},
    };
    // Running in the background lets the opener return while Chromium still has to load the page
    // and follow the redirect. The command is copied because the local ends with this function,
    // and the 60-second limit keeps Browse() from waiting forever on a stuck browser.
    page_ = std::async(std::launch::async, [chromium] {
      auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::seconds(60));
      auto run = core::RunProcess(ctx, chromium);
      cancel();
      return run.value.combined + run.value.out;
    });
    return {};
  }
  // get() empties the future, so each page can be read once; a second call, or one with no browser
  // started, gives "".
  std::string Browse() { return page_.valid() ? page_.get() : std::string(); }

  void Control(std::string_view path, std::string body) {
    auto answer = sim_->Control("POST", path, std::move(body));
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->status, 200) << answer->body;
  }

  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}",
                                  const core::Context& ctx = core::Context::Background()) {
    return kernel_->Invoke(ctx, "auth", operation, payload);
  }

  std::unique_ptr<sim::testing::RunningSimulator> sim_;
  std::string key_hash_;
  // The editor process started by the restore test must resolve to this same path through
  // LOCALAPPDATA.
  fs::path profiles_ = test_support::TestHome() / "Tavelund" / "shared_teacher_profiles.json";
  // Empty means the URL is opened unchanged.
  std::function<std::string(const std::string&)> tamper_;
  std::future<std::string> page_;
  std::unique_ptr<kernel::ModuleRegistry> kernel_;
};

TEST_F(AuthSimulatorTest, SignInThroughTheBrowserIsRestoredByAFreshProcess) {
  // The outcome must be set before loginGoogle, since the browser meets it during that call.
  Control("/sign-in", R"({"outcome":"approve"})");
  ASSERT_FALSE(core::MakeDirs(profiles_.parent_path()));
  // Another teacher's profile, with a theme the sign-in knows nothing about; both must survive
  // when the file is written back.
  ASSERT_FALSE(core::WriteWholeFile(profiles_, R"({"lastActiveEmail":"","profiles":{
      "other@school.kr":{"userName":"다른 선생님","launcherTheme":"dark"}}})"));

  auto signed_in = Call("loginGoogle", R"({"grade":"6학년","subject":"사회"})");
  ASSERT_FALSE(signed_in.error) << signed_in.error.message();
  EXPECT_THAT(Browse(), HasSubstr("Google 로그인 인증이 완료되었습니다"));
  EXPECT_THAT(signed_in.value, HasSubstr(R"("isLoggedIn":true)"));
  EXPECT_THAT(signed_in.value, HasSubstr(R"("grade":"6학년")"));
  // The token is issued by the simulator and not known in advance, so the check is only that it is
  // not empty.
  EXPECT_THAT(signed_in.value, Not(HasSubstr(R"("token":"")")));

  struct stat st {};
  ASSERT_EQ(::stat(profiles_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const std::string file = core::ReadWholeFile(profiles_).value_or("");
  EXPECT_THAT(file, HasSubstr(R"("launcherTheme": "dark")"));

  Restart();
  auto restored = Call("getSession");
  // Equality of the whole reply shows that no field of it is lost or changed on the way through
  // the file.
  EXPECT_EQ(restored.value, signed_in.value);

  // A new editor process (it inherits this test's LOCALAPPDATA) restores the same teacher.
  auto fresh = core::RunProcess(
      core::Context::Background(),
      core::Command{.program = TAVELUND_EDITOR_BINARY,
                    .args = {"invoke", "auth", "getSession"},
                    .output = core::OutputMode::kSeparate});
  ASSERT_FALSE(fresh.error) << fresh.error.message() << fresh.value.err;
  // The command line prints the reply followed by a newline. Separate output keeps anything on
  // stderr out of this comparison.
  EXPECT_EQ(fresh.value.out, signed_in.value + "\n");
}

TEST_F(AuthSimulatorTest, RefusedRedirectsAndExchangesAreExplained) {
  // The first three cases fail while waiting for the callback, so the browser page shows the
  // failure too. The last two fail in the later code exchange, when the browser has already been
  // told that sign-in completed. A reply with a JSON error shows its message; the HTML body falls
  // back to the HTTP status.
  const struct {
    std::string name;
    std::string outcome;
    std::string fault;  // a /control/fault body, or ""
    bool forge_state;
    std::string message;
    std::string page;
  } cases[] = {
      {"the teacher denies", "deny", "", false,
       "Google 로그인 인증 대기 실패: oauth provider error: access_denied "
       "(사용자가 인증을 취소했거나 승인하지 않았습니다.)",
       "사용자가 인증을 취소했거나 승인하지 않았습니다."},
      {"the provider fails", "error", "", false,
       "Google 로그인 인증 대기 실패: oauth provider error: server_error "
       "(시뮬레이터가 로그인 오류를 돌려주었습니다)",
       "인증에 실패했습니다"},
      {"a state this sign-in did not send", "approve", "", true,
       "Google 로그인 인증 대기 실패: 인증 상태(State/Nonce) 검증에 실패했습니다",
       "잘못된 인증 요청 상태(State)입니다."},
      {"the exchange fails", "approve", R"({"service":"native-session","status":500,"times":1,"body":"<html>oops</html>",)"
       R"("contentType":"text/html"})",
       false, "소셜 로그인 인증 실패: 서버가 인증 코드를 거절했습니다 (HTTP 500)",
       "Google 로그인 인증이 완료되었습니다"},
      {"the exchange is refused with a reason", "approve",
       R"({"service":"native-session","status":401,"times":1,)"
       R"("body":"{\"error\":{\"code\":\"invalid_grant\",\"message\":\"코드가 만료되었습니다\"}}"})",
       false, "소셜 로그인 인증 실패: 코드가 만료되었습니다", "Google 로그인 인증이 완료되었습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the first case this builds {"outcome":"deny"}.
    Control("/sign-in", R"({"outcome":")" + c.outcome + R"("})");
    if (!c.fault.empty()) Control("/fault", c.fault);
    // The fixture lives across all the cases, so a forger set by an earlier one has to be removed.
    tamper_ = nullptr;
    if (c.forge_state) {
      tamper_ = [](const std::string& url) {
        const std::string state = tavelund::auth::testing::QueryValue(url, "state");
        std::string forged = url;
        // The 6 is the length of "state=". A state of "ab12" makes 10 characters to replace,
        // giving "state=0000": same length, different value.
        forged.replace(forged.find("state=" + state), 6 + state.size(),
                       "state=" + std::string(state.size(), '0'));
        return forged;
      };
    }
    auto failed = Call("loginGoogle");
    EXPECT_EQ(failed.error.message(), c.message);
    // Reading the page here also waits for this case's browser before the next sign-in starts
    // another.
    EXPECT_THAT(Browse(), HasSubstr(c.page));
    EXPECT_EQ(Call("getSession").value, R"({"isLoggedIn":false})");
    // Leaves no injected fault behind for the next case.
    Control("/faults/clear", "{}");
  }
}

TEST_F(AuthSimulatorTest, NoBrowserBeforeTheDeadlineIsATimeOut) {
  // Replaces the fixture's module with one whose opener reports success but starts no browser, so
  // no callback ever arrives.
  kernel_ = std::make_unique<kernel::ModuleRegistry>();
  ASSERT_FALSE(kernel_->Register(std::make_shared<Module>(ModuleSetup{
      .base_url = "https://" + std::string(kAuthHost),
      .open_browser = [](std::string_view) { return core::Error(); },
      .client = core::NewCurlHttpClient(sim_->ClientOptions()),
      .profiles_path = profiles_,
  })));
  // The caller's 200 ms deadline is far shorter than the module's 180-second default, so it is the
  // one that ends the wait. Expiry has its own message, unlike a cancelled sign-in.
  auto [ctx, cancel] = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(200));
  auto failed = Call("loginGoogle", "{}", ctx);
  EXPECT_EQ(failed.error.message(),
            "Google 로그인 시간 초과: 브라우저에서 인증이 완료되지 않았습니다");
}

}  // namespace
}  // namespace tavelund::modules::auth
