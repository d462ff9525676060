// Linked with the development flavour: the built-in origins are the simulator's, and every HTTP
// client reaches a simulator named by TAVELUND_PLATFORM_SIM over verified TLS.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/build_flavour.h"
#include "core/settings.h"
#include "simulator/testing/running_simulator.h"

namespace tavelund {
namespace {

using sim::testing::RunningSimulator;

TEST(DevelopmentFlavour, BuiltInOriginsReachTheSimulator) {
  auto sim = RunningSimulator::Start();
  ASSERT_TRUE(sim) << sim.error().message();
  ::setenv("TAVELUND_PLATFORM_SIM", (*sim)->info_path().c_str(), 1);

  EXPECT_TRUE(settings::kTrustSimulatorCA);
  EXPECT_EQ(std::ranges::count(settings::kAllowedHostSuffixes, "tavelund.test"), 1);
  for (std::string_view origin : {settings::kPlatformOrigin, settings::kAuthServiceOrigin,
                                  settings::kReleaseServerOrigin, settings::kClassroomCloudOrigin}) {
    auto response = core::NewCurlHttpClient()->Do(core::Context::Background(),
                                                  {.url = std::string(origin) + "/"});
    ASSERT_TRUE(response) << origin << ": " << response.error().message();
    EXPECT_EQ(response->status, 200) << origin;
    EXPECT_NE(response->body.find(origin.substr(8)), std::string::npos) << response->body;
  }
  ::unsetenv("TAVELUND_PLATFORM_SIM");
}

TEST(DevelopmentFlavour, TrustsNothingExtraWithoutAReadableInfoFile) {
  ::unsetenv("TAVELUND_PLATFORM_SIM");
  EXPECT_TRUE(core::FlavourHttpClientOptions().connect_to.empty());
  ::setenv("TAVELUND_PLATFORM_SIM", "/nonexistent/sim.json", 1);
  const core::HttpClientOptions options = core::FlavourHttpClientOptions();
  EXPECT_TRUE(options.connect_to.empty());
  EXPECT_TRUE(options.extra_ca_pem.empty());
  ::unsetenv("TAVELUND_PLATFORM_SIM");
}

// The whole browser leg of a sign-in, as the auth tests run it: the sign-in page redirects the
// "browser" to a loopback callback with a code for the state that was sent.
TEST(DevelopmentFlavour, BrowserHelperCarriesTheCodeToTheLoopbackCallback) {
  auto sim = RunningSimulator::Start();
  ASSERT_TRUE(sim) << sim.error().message();
  httplib::Server callback;
  std::string code;
  std::string state;
  callback.Get("/callback", [&](const httplib::Request& req, httplib::Response& res) {
    code = req.get_param_value("code");
    state = req.get_param_value("state");
    res.set_content("ok", "text/plain");
  });
  const int port = callback.bind_to_any_port("127.0.0.1");
  // Bound means listening: a connection made before the accept loop runs waits in the backlog.
  std::thread serving([&] { callback.listen_after_bind(); });
  const std::string url = std::string(settings::kAuthServiceOrigin) +
                          "/api/auth/native/authorize?client_id=velmora-launcher"
                          "&code_challenge=kUaLSjXhsOCVA7wFqR444EX_ec7ltFCcMqGdmw9A7iA"
                          "&code_challenge_method=S256&prompt=select_account&provider=google"
                          "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                          std::to_string(port) + "%2Fcallback&state=abc";
  auto answer = (*sim)->VisitLikeABrowser(url);
  callback.stop();
  serving.join();
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->body, "ok");
  EXPECT_EQ(state, "abc");
  EXPECT_FALSE(code.empty());
}

}  // namespace
}  // namespace tavelund
