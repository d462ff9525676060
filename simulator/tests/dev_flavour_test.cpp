// Linked with the development flavour: the built-in origins are the simulator's, and every HTTP
// client reaches a simulator named by TAVELUND_PLATFORM_SIM over verified TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/build_flavour.h"
#include "core/settings.h"
#include "simulator/testing/running_simulator.h"

namespace tavelund {
namespace {

using sim::testing::RunningSimulator;

TEST(DevelopmentFlavour, BuiltInOriginsReachTheSimulator) {
  // `sim` is a result around a unique_ptr, hence `(*sim)->`; the process runs until the end of the
  // test body.
  auto sim = RunningSimulator::Start();
  ASSERT_TRUE(sim) << sim.error().message();
  ::setenv("TAVELUND_PLATFORM_SIM", (*sim)->info_path().c_str(), 1);

  EXPECT_TRUE(settings::kTrustSimulatorCA);
  // Counting to exactly 1, where a search would do, also fails on a suffix listed twice.
  EXPECT_EQ(std::ranges::count(settings::kAllowedHostSuffixes, "tavelund.test"), 1);
  for (std::string_view origin : {settings::kPlatformOrigin, settings::kAuthServiceOrigin,
                                  settings::kReleaseServerOrigin, settings::kClassroomCloudOrigin}) {
    // Made after setenv and without options of its own, so the route and the CA have to come from
    // the flavour's defaults.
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
  // Both fields are taken from one call, made while the variable names a file that does not exist.
  const core::HttpClientOptions options = core::FlavourHttpClientOptions();
  EXPECT_TRUE(options.connect_to.empty());
  EXPECT_TRUE(options.extra_ca_pem.empty());
  ::unsetenv("TAVELUND_PLATFORM_SIM");
}

}  // namespace
}  // namespace tavelund
