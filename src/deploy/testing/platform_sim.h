// A test suite base over one running platform simulator, reset before every test, for tests
// linked with the development flavour (whose built-in origins are the simulator's host names).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/build_flavour.h"
#include "core/json.h"
#include "simulator/testing/running_simulator.h"

namespace tavelund::deploy::testing {

// What the simulator's control API says it received.
struct SimDeployment {
  std::int64_t appId = 0;
  std::int64_t seq = 0;
  std::string digest;
  std::string url;
  std::string artifactSha256;
  std::string workspace;
};
// The std::type_identity argument holds no data; it lets overload resolution pick the field list
// of one struct without needing an object of it.
constexpr auto JsonFields(std::type_identity<SimDeployment>) {
  using D = SimDeployment;
  return std::tuple{json::Field("appId", &D::appId),   json::Field("seq", &D::seq),
                    json::Field("digest", &D::digest), json::Field("url", &D::url),
                    json::Field("artifactSha256", &D::artifactSha256),
                    json::Field("workspace", &D::workspace)};
}

struct SimDelivery {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
};
constexpr auto JsonFields(std::type_identity<SimDelivery>) {
  using D = SimDelivery;
  return std::tuple{json::Field("method", &D::method), json::Field("path", &D::path),
                    json::Field("contentType", &D::contentType), json::Field("body", &D::body)};
}

struct SimIssuedToken {
  std::string token;
};
constexpr auto JsonFields(std::type_identity<SimIssuedToken>) {
  return std::tuple{json::Field("token", &SimIssuedToken::token)};
}
// The control API answers with an object that holds the array under one key, not with a bare
// array, so reading a list needs this wrapper.
struct SimDeploymentList {
  std::vector<SimDeployment> deployments;
};
constexpr auto JsonFields(std::type_identity<SimDeploymentList>) {
  return std::tuple{json::Field("deployments", &SimDeploymentList::deployments)};
}
struct SimDeliveryList {
  std::vector<SimDelivery> deliveries;
};
constexpr auto JsonFields(std::type_identity<SimDeliveryList>) {
  return std::tuple{json::Field("deliveries", &SimDeliveryList::deliveries)};
}

class PlatformSimTest : public ::testing::Test {
 protected:
  // googletest runs this once before a suite's first test, so the suite's tests share one
  // simulator. When the start fails, the ASSERT returns with sim_ still null and the environment
  // variable untouched, which SetUp then checks for.
  static void SetUpTestSuite() {
    auto started = sim::testing::RunningSimulator::Start();
    ASSERT_TRUE(started) << started.error().message();
    // The static pointer takes over ownership here; TearDownTestSuite deletes it, so the simulator
    // ends with its suite and not during static destruction at exit.
    sim_ = std::move(*started).release();
    ::setenv(std::string(core::kPlatformSimEnv).c_str(), sim_->info_path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv(std::string(core::kPlatformSimEnv).c_str());
    delete sim_;
    // Fixtures derived from this class share this one pointer, so a later suite whose own start
    // fails must find it null, not dangling.
    sim_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(sim_, nullptr);
    ::unsetenv("TAVELUND_DEVICE_TOKEN");
    // The reset comes before the token is issued, so the token belongs to the state the test
    // starts from.
    Control("POST", "/reset");
    token_ = IssueToken(42);
  }

  // The control API's answer body; a failed request or a status other than 200 fails the test.
  static std::string Control(std::string_view method, std::string_view path,
                             std::string body = {}) {
    auto response = sim_->Control(method, path, std::move(body));
    EXPECT_TRUE(response) << response.error().message();
    // EXPECT_TRUE records the failure but does not return, and ASSERT_TRUE cannot be used in a
    // function that returns a value, so this line keeps a failed response from being dereferenced.
    if (!response) return {};
    EXPECT_EQ(response->status, 200) << path << ": " << response->body;
    return response->body;
  }
  // A device token of `account`, as the platform would issue it.
  static std::string IssueToken(std::int64_t account) {
    SimIssuedToken issued;
    // Account 42 gives the body {"accountId":42}, with the id as a JSON number.
    const std::string body =
        Control("POST", "/device-tokens", R"({"accountId":)" + std::to_string(account) + "}");
    core::Error err = json::Read(body, issued);
    EXPECT_FALSE(err) << err.message() << ": " << body;
    return issued.token;
  }
  // Asks the simulator on each call, so a list fetched earlier does not show later deployments.
  static std::vector<SimDeployment> Deployments() {
    SimDeploymentList list;
    const std::string body = Control("GET", "/deployments");
    core::Error err = json::Read(body, list);
    EXPECT_FALSE(err) << err.message() << ": " << body;
    return list.deployments;
  }
  static std::vector<SimDelivery> Deliveries() {
    SimDeliveryList list;
    const std::string body = Control("GET", "/webhooks");
    core::Error err = json::Read(body, list);
    EXPECT_FALSE(err) << err.message() << ": " << body;
    return list.deliveries;
  }

  static inline sim::testing::RunningSimulator* sim_ = nullptr;
  std::string token_;
};

}  // namespace tavelund::deploy::testing
