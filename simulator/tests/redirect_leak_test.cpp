// Every service the editor calls, answering with a redirect to a listener on loopback: the
// listener must receive nothing at all (no token, no cookie, no body, not even a request).
// Linked with the development flavour, so the built-in origins are the simulator's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "auth/session_exchange.h"
#include "core/json.h"
#include "core/settings.h"
#include "deploy/attestation.h"
#include "deploy/device_link.h"
#include "deploy/targets.h"
#include "market/submitter.h"
#include "simulator/testing/running_simulator.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "update/update_feed.h"

namespace tavelund {

struct SimKeys {
  std::string releasePublicKey;
};
// Found by argument-dependent lookup: the struct inside type_identity brings in its own namespace,
// so this function has to stay in the same namespace as SimKeys.
constexpr auto JsonFields(std::type_identity<SimKeys>) {
  return std::tuple{json::Field("releasePublicKey", &SimKeys::releasePublicKey)};
}
struct IssuedToken {
  std::string token;
};
constexpr auto JsonFields(std::type_identity<IssuedToken>) {
  return std::tuple{json::Field("token", &IssuedToken::token)};
}

namespace {

using namespace std::chrono_literals;
using sim::testing::RunningSimulator;

// Whatever reaches it, with what it carried.
class Listener {
 public:
  // The server is accepting connections once this returns. Method, path, body and headers go into
  // one string, so a leaked token shows up in the failure text wherever it was carried.
  Listener() {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      std::string seen = req.method + " " + req.path + " body=" + req.body;
      for (const auto& [name, value] : req.headers) seen += " " + name + "=" + value;
      received_.push_back(std::move(seen));
      res.set_content("{}", "application/json");
    };
    server_.Get(".*", record);
    server_.Post(".*", record);
    // Binding before the thread starts makes the port known here, so Url() can be used as soon as
    // the object exists.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  // stop() makes listen_after_bind return, which lets join() finish; destroying a thread that is
  // still joinable would end the process.
  ~Listener() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/catch"; }
  // Returns a copy made under the lock, because the handlers append from the server's own threads.
  std::vector<std::string> Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> received_;
};

class RedirectLeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = RunningSimulator::Start();
    ASSERT_TRUE(started) << started.error().message();
    sim_ = std::move(*started);
    ::setenv("TAVELUND_PLATFORM_SIM", sim_->info_path().c_str(), 1);
    SimKeys keys;
    // json::Read answers with an error, so ASSERT_FALSE means the file was parsed.
    ASSERT_FALSE(json::Read(test_support::ReadAll(sim_->info_path()), keys));
    ::setenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY", keys.releasePublicKey.c_str(), 1);
    auto issued = sim_->Control("POST", "/device-tokens", R"({"accountId":42,"name":"leak"})");
    ASSERT_TRUE(issued && issued->status == 200);
    IssuedToken token;
    ASSERT_FALSE(json::Read(issued->body, token));
    device_token_ = token.token;
  }
  // GoogleTest runs this even when SetUp stopped at a failed assertion, so neither variable
  // reaches a later test in the same process.
  void TearDown() override {
    ::unsetenv("TAVELUND_PLATFORM_SIM");
    ::unsetenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY");
  }

  // Arms one redirect of `service` and runs `call`; the redirect must have been served.
  void RedirectOnce(std::string_view service, int status, const std::function<void()>& call) {
    // All services fail on the same lines below; the trace adds which one it was, for example
    // "apps 302".
    SCOPED_TRACE(std::string(service) + " " + std::to_string(status));
    // Doubled braces are fmt's escape for a literal one: for "apps" and 302 the body starts
    // {"service":"apps","status":302.
    auto armed =
        sim_->Control("POST", "/fault",
                      fmt::format(R"({{"service":"{}","status":{},"location":"{}","times":1}})",
                                  service, status, listener_.Url()));
    ASSERT_TRUE(armed && armed->status == 200) << (armed ? armed->body : armed.error().message());
    call();
    auto state = sim_->Control("GET", "/state");
    ASSERT_TRUE(state);
    // Only the part from "faults" up to "release" is searched, since a service's name may occur
    // elsewhere in the state. Should "release" not follow, the length is huge and substr stops at
    // the end of the text.
    const std::size_t faults = state->body.find("\"faults\"");
    ASSERT_NE(faults, std::string::npos) << state->body;
    const std::string armed_left =
        state->body.substr(faults, state->body.find("\"release\"", faults) - faults);
    // Without this check a call that failed before sending anything would pass, as the listener
    // stays empty then too. The quotes are part of the search so that "deploy" does not match
    // "deployment-nonce".
    EXPECT_EQ(armed_left.find('"' + std::string(service) + '"'), std::string::npos)
        << "the call never reached the service: " << armed_left;
    // A redirect that was not used up would otherwise still be armed while the next service is
    // tried.
    ASSERT_TRUE(sim_->Control("POST", "/faults/clear"));
  }

  std::unique_ptr<RunningSimulator> sim_;
  Listener listener_;
  std::string device_token_;
  const core::Context ctx_ = core::Context::Background();
};

TEST_F(RedirectLeakTest, NoServiceRedirectCarriesAnythingToAnotherAddress) {
  const std::string platform(settings::kPlatformOrigin);
  const std::string auth_service(settings::kAuthServiceOrigin);
  auto client = core::NewCurlHttpClient();
  // The relay asks for its session through a callback; this one hands out a fixed token, so the
  // relay calls have a credential that could leak.
  market::Submitter relay{
      .BaseURL = auth_service, .HTTPClient = client, .SessionOf = [](const core::Context&) {
        return std::optional<market::Session>(
            market::Session{.Token = "relay-session-token", .UserID = "42"});
      }};
  const market::Session session{.Token = "relay-session-token", .UserID = "42"};
  const std::filesystem::path project = test_support::TestHome() / "project";
  test_support::WriteText(project / "dist" / "index.html", "<!doctype html><title>a</title>");
  const std::int64_t app[] = {101};

  // The keys are the names the simulator's fault control uses for its services. The lambdas hold
  // references to the locals above and to the fixture, so they must run inside this test; results
  // are dropped because a refused redirect may well be an error.
  const std::vector<std::pair<std::string_view, std::function<void()>>> calls = {
      {"apps", [&] { (void)deploy::ListCloudApps(ctx_, device_token_); }},
      {"deploy",
       [&] { (void)deploy::DeployTavelund(ctx_, project.string(), device_token_, "leak", app); }},
      {"attestation",
       [&] {
         deploy::AttestationClient attest(platform, client, [&] { return device_token_; });
         (void)attest.Attest(ctx_, 101, "nonce-0123456789abcdef");
       }},
      {"oauth-token",
       [&] { (void)deploy::ExchangeTavelundSession(ctx_, client, platform, "code", "verifier"); }},
      {"device-tokens",
       [&] { (void)deploy::IssueDeviceToken(ctx_, client, platform, "platform-session", "pc"); }},
      {"native-session",
       [&] {
         (void)auth::ExchangeNativeSession(ctx_, auth_service, "code", "verifier", client,
                                           "http://127.0.0.1:1/callback");
       }},
      {"market-artifacts", [&] { (void)relay.UploadArtifact(ctx_, "app.zip", "zip bytes"); }},
      {"market-submissions", [&] { (void)relay.PostSubmission(ctx_, R"({"title":"x"})"); }},
      {"market-fetch", [&] { (void)relay.FetchMine(ctx_, "submission-1"); }},
      {"deployment-nonce", [&] { (void)relay.RequestDeploymentNonce(ctx_); }},
      {"manifest",
       [&] {
         auto feed = update::NewUpdateFeed("0.0.1", {.Platform = "linux/amd64"});
         (void)feed->FetchManifest(ctx_);
       }},
      {"installer",
       [&] {
         auto feed = update::NewUpdateFeed("0.0.1", {.Platform = "linux/amd64"});
         // Removes the redirect RedirectOnce has just armed; a new one is armed after the check,
         // so that it falls on the download.
         ASSERT_TRUE(sim_->Control("POST", "/faults/clear"));  // the check itself goes through
         auto check = feed->CheckForUpdates(ctx_);
         ASSERT_TRUE(check) << check.error().message();
         ASSERT_TRUE(sim_->Control(
             "POST", "/fault",
             fmt::format(R"({{"service":"installer","status":307,"location":"{}","times":1}})",
                         listener_.Url())));
         // The refused redirect counts as that address failing; the release server's own files
         // path, the fallback, then delivers the installer.
         auto path = feed->DownloadUpdate(ctx_, check->manifest);
         // Success is required here, unlike in the other calls, whose outcome is ignored.
         EXPECT_TRUE(path) << path.error().message();
       }},
  };
  // Both kinds are needed: curl turns a redirected POST into a GET on 302, while 307 repeats
  // method and body. Two statuses for twelve services make 24 rounds.
  for (int status : {302, 307}) {
    for (const auto& [service, call] : calls) RedirectOnce(service, status, call);
  }
  // Checked once after all rounds; the recorded path, headers and body have to tell which call was
  // followed.
  EXPECT_THAT(listener_.Received(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace tavelund
