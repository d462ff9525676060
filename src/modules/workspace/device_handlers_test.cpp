// The device-link rows over a fake keyring; the browser flow itself runs against the platform
// simulator in device_handlers_sim_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "deploy/device_link_account.h"
#include "deploy/device_token.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "platform/fake/fake_keyring.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

// Calls go through the kernel as JSON text, so decoding, handler and reply format are tested
// together. Each test has its own keyring, and the environment token is removed on both sides of
// it because the variable belongs to the whole process and would count as a linked token.
class DeviceHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(deploy::kDeviceTokenEnv.data());
    platform::SetKeyring(keyring_);
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "projects.json", test_support::TestHome() / "projects",
        [](const std::string&, const std::string&, const std::string&, const std::string&) {
          return core::Error();
        });
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry)));
  }
  void TearDown() override {
    unsetenv(deploy::kDeviceTokenEnv.data());
    platform::SetKeyring(nullptr);
  }
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}") {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }

  std::shared_ptr<platform::fake::FakeKeyring> keyring_ =
      std::make_shared<platform::fake::FakeKeyring>();
  kernel::ModuleRegistry kernel_;
};

TEST_F(DeviceHandlersTest, LinkedAccountShowsTheLauncherAndWhetherATokenIsFound) {
  EXPECT_EQ(Call("getLinkedAccount").value, R"({"account":null,"hasDeviceToken":false})");

  // A launcher record without an email and display name gives a null account, not an error.
  ASSERT_FALSE(keyring_->Set(deploy::kLauncherService, deploy::kLauncherAccount,
                             R"({"assurance":"high"})"));
  // With no token in the keyring, the environment alone turns hasDeviceToken true.
  setenv(deploy::kDeviceTokenEnv.data(), "tvt_from_env", 1);
  // The handler takes no request, so a payload that is not JSON still goes through.
  EXPECT_EQ(Call("getLinkedAccount", "ignored").value, R"({"account":null,"hasDeviceToken":true})");

  unsetenv(deploy::kDeviceTokenEnv.data());
  ASSERT_FALSE(keyring_->Set(deploy::kLauncherService, deploy::kLauncherAccount,
                             R"({"email":"kim@school.kr","displayName":"김하늘","assurance":"high"})"));
  EXPECT_EQ(Call("getLinkedAccount").value,
            R"({"account":{"email":"kim@school.kr","displayName":"김하늘","assurance":"high"},)"
            R"("hasDeviceToken":false})");
}

TEST_F(DeviceHandlersTest, SaveAndUnlinkKeepTheTokenInTheKeyringOnly) {
  auto saved = Call("saveDeviceToken", R"({"deviceToken":"tvt_secret123"})");
  EXPECT_EQ(saved.value, R"({"hasDeviceToken":true,"maskedToken":"tvt_****"})");
  EXPECT_EQ(keyring_->Get(deploy::kDeviceTokenService, deploy::kDeviceTokenAccount).value_or(""),
            "tvt_secret123");

  // Two refusals at different stages: the wrong prefix fails in the token check, the extra key in
  // strict decoding before the handler runs. The token saved above stays in place after both.
  auto refused = Call("saveDeviceToken", R"({"deviceToken":"ghp_notours"})");
  EXPECT_EQ(refused.error.message(), deploy::ErrInvalidDeviceToken.message());
  EXPECT_TRUE(Call("saveDeviceToken", R"({"deviceToken":"tvt_x","extra":1})").error);
  EXPECT_EQ(deploy::GetLinkedDeviceToken(), "tvt_secret123");

  EXPECT_EQ(Call("unlinkDevice").value, R"({"hasDeviceToken":false})");
  EXPECT_EQ(Call("getLinkedAccount").value, R"({"account":null,"hasDeviceToken":false})");
  // The keyring's not-found error comes through the handler, so a second unlink fails instead of
  // repeating the first reply.
  auto again = Call("unlinkDevice");
  EXPECT_TRUE(core::Is(again.error, platform::ErrSecretNotFound)) << again.error.message();

  // A well-formed token passes the check, so the failure comes from the keyring; its reason
  // follows the colon in the message and no masked token is returned.
  keyring_->set_locked(true);
  auto locked = Call("saveDeviceToken", R"({"deviceToken":"tvt_secret123"})");
  EXPECT_EQ(locked.value, "");
  EXPECT_EQ(locked.error.message(),
            "기기 토큰을 키체인에 저장하지 못했습니다: 키체인을 사용할 수 없습니다 (잠겨 있거나 비밀 "
            "저장 서비스가 없습니다)");
}

}  // namespace
}  // namespace tavelund::modules::workspace
