// Linked with the production flavour: a running simulator named by TAVELUND_PLATFORM_SIM changes
// nothing; its host names are not routed and its CA is not trusted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "core/build_flavour.h"
#include "core/settings.h"
#include "simulator/testing/running_simulator.h"

namespace tavelund {
namespace {

using sim::testing::RunningSimulator;

TEST(ProductionFlavour, NeitherRoutesToNorTrustsARunningSimulator) {
  auto sim = RunningSimulator::Start();
  ASSERT_TRUE(sim) << sim.error().message();
  ::setenv("TAVELUND_PLATFORM_SIM", (*sim)->info_path().c_str(), 1);

  EXPECT_EQ(settings::kPlatformOrigin, "https://tavelund.kr");
  EXPECT_EQ(settings::kAuthServiceOrigin, "https://auth.velmora.kr");
  EXPECT_FALSE(settings::kTrustSimulatorCA);
  EXPECT_EQ(std::ranges::count(settings::kAllowedHostSuffixes, "tavelund.test"), 0);
  const core::HttpClientOptions flavour = core::FlavourHttpClientOptions();
  EXPECT_TRUE(flavour.connect_to.empty());
  EXPECT_TRUE(flavour.extra_ca_pem.empty());

  // Routed to the simulator by hand, the default client still refuses its certificate.
  const std::string route = "platform.tavelund.test::127.0.0.1:" + std::to_string((*sim)->port());
  auto refused = core::NewCurlHttpClient({.connect_to = {route}})
                     ->Do(core::Context::Background(), {.url = "https://platform.tavelund.test/"});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(), testing::HasSubstr("SSL certificate problem"));

  // The same request with the simulator's CA given explicitly succeeds: the refusal was trust.
  auto accepted = core::NewCurlHttpClient((*sim)->ClientOptions())
                      ->Do(core::Context::Background(), {.url = "https://platform.tavelund.test/"});
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(accepted->status, 200);
  ::unsetenv("TAVELUND_PLATFORM_SIM");
}

}  // namespace
}  // namespace tavelund
