/*
 * Runs the simulator option builder against real files in a temporary folder. The fixture writes a
 * CA file for each test, and Info builds JSON that points to it. The tests then vary the hosts,
 * the port, the JSON or the files and look at the options or the failure.
 */
#include "core/simulator_trust.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"

namespace tavelund::core {
namespace {

class SimulatorTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep runs side by side from sharing, and deleting, one
    // another's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("sim-trust-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    ca_ = dir_ / "ca.pem";
    // The body need not be a real certificate, since the code under test looks only for the BEGIN
    // line. WriteWholeFile answers an error, so false means it worked.
    ASSERT_FALSE(WriteWholeFile(ca_, "-----BEGIN CERTIFICATE-----\nAA==\n-----END CERTIFICATE-----\n"));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Hosts and port are pasted in as raw JSON, which lets a test pass an array or an out-of-range
  // number. controlPort is a key that SimulatorInfo has no field for.
  std::string Info(std::string_view hosts, std::string_view port = "4443") const {
    return "{\"port\":" + std::string(port) + ",\"caPath\":\"" + ca_.string() + "\",\"hosts\":" +
           std::string(hosts) + ",\"controlPort\":1}";
  }

  std::filesystem::path dir_;
  std::filesystem::path ca_;
};

TEST_F(SimulatorTrustTest, MapsEveryHostOnAnyPortAndTrustsTheCa) {
  Result<HttpClientOptions> options =
      SimulatorClientOptions(Info(R"(["platform.tavelund.test","auth.velmora.test"])"));
  ASSERT_TRUE(options) << options.error().message();
  EXPECT_EQ(options->connect_to,
            (std::vector<std::string>{"platform.tavelund.test::127.0.0.1:4443",
                                      "auth.velmora.test::127.0.0.1:4443"}));
  EXPECT_NE(options->extra_ca_pem.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(SimulatorTrustTest, RefusesFilesThatCouldRedirectRealOrigins) {
  // The CA file from SetUp stays in place throughout, so a refusal comes from the info text.
  const struct {
    std::string info;
    std::string_view why;
  } cases[] = {
      {Info(R"(["tavelund.kr"])"), "a real origin"},
      {Info(R"(["evil.test:1:10.0.0.1"])"), "a connect-to injection"},
      {Info(R"([])"), "no hosts"},
      {Info(R"(["platform.tavelund.test"])", "0"), "no port"},
      {Info(R"(["platform.tavelund.test"])", "70000"), "a port out of range"},
      {"{\"port\":4443,\"hosts\":[\"a.test\"]}", "no CA path"},
      {"not json", "not JSON"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SimulatorClientOptions(c.info)) << c.why;
  }
}

TEST_F(SimulatorTrustTest, MissingOrNonPemCaIsAnError) {
  ASSERT_FALSE(WriteWholeFile(ca_, "not a certificate"));
  EXPECT_FALSE(SimulatorClientOptions(Info(R"(["a.test"])")));
  std::filesystem::remove(ca_);
  EXPECT_FALSE(SimulatorClientOptions(Info(R"(["a.test"])")));
  EXPECT_FALSE(SimulatorClientOptionsFromFile(dir_ / "absent.json"));
}

}  // namespace
}  // namespace tavelund::core
