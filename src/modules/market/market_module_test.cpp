// The market module's kernel-facing parts: manifest, capability gate, and the session it reads
// from the auth module through the process-wide registry.
#include "modules/market/market_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

#include "kernel/manifest.h"
#include "kernel/registry.h"
#include "modules/auth/auth_module.h"
#include "support/temp_home.h"

namespace tavelund::modules::market {
namespace {

// The project registry is null and SessionOf is the one hook set, so a module built here can only
// serve calls that need neither a project folder nor the relay.
std::shared_ptr<Module> ModuleReadingTheAuthModule() {
  relay::Submitter submitter{.BaseURL = "http://127.0.0.1:1", .SessionOf = SessionFromAuthModule};
  return std::make_shared<Module>(nullptr, std::move(submitter));
}

// The auth module on the process-wide kernel, as the application has it.
void RegisterAuthOnce() {
  // The kernel registry lives as long as the process, so a repeated run of the test in the same
  // process must not register the auth module a second time.
  static std::once_flag once;
  std::call_once(once, [] {
    kernel::MustRegister(std::make_shared<auth::Module>(auth::ModuleSetup{
        .base_url = "http://127.0.0.1:1",
        .profiles_path = test_support::TestHome() / "shared_teacher_profiles.json"}));
  });
}

// Goes through the same registry that SessionFromAuthModule reads, so the next getSubmitReadiness
// sees the new session. The session stays in the auth module until another sync replaces it.
core::Error SyncSession(std::string_view session) {
  return kernel::DefaultRegistry()
      .Invoke(core::Context::Background(), "auth", "syncSession", session)
      .error;
}

TEST(MarketModuleTest, ManifestAndCapabilities) {
  std::shared_ptr<Module> module = ModuleReadingTheAuthModule();
  const kernel::ModuleManifest manifest = module->Manifest();
  // The validator returns an error, which tests false when there is none; a valid manifest is
  // therefore expected as false.
  EXPECT_FALSE(kernel::ValidateManifest(manifest));
  EXPECT_EQ(manifest.ID, "market");
  EXPECT_EQ(manifest.DisplayName, "마켓 출품");
  EXPECT_EQ(manifest.Order, 6);
  EXPECT_EQ(manifest.Operations,
            (std::vector<std::string>{"submitProject", "getSubmitReadiness",
                                      "getDeploymentRegistration", "updateDeploymentSubmission"}));
  EXPECT_EQ(module->RequiredCapability("submitProject"), "market:submit");
  EXPECT_EQ(module->RequiredCapability("getSubmitReadiness"), "market:read");
  EXPECT_EQ(module->RequiredCapability("getDeploymentRegistration"), "market:read");
  EXPECT_EQ(module->RequiredCapability("updateDeploymentSubmission"), "");
  EXPECT_EQ(module->Invoke(core::Context::Background(), "deleteEverything", "{}").error.message(),
            "선언되지 않은 동작입니다: deleteEverything");
}

TEST(MarketModuleTest, ReadinessFollowsTheAuthModulesSession) {
  RegisterAuthOnce();
  std::shared_ptr<Module> module = ModuleReadingTheAuthModule();
  auto ready = [&] {
    // The payload is deliberately not JSON: getSubmitReadiness takes no request, so the text must
    // not matter.
    core::Partial<std::string> answer =
        module->Invoke(core::Context::Background(), "getSubmitReadiness", "ignored");
    // EXPECT is needed here because gtest's fatal ASSERT macros return void, which a lambda
    // returning a string cannot do.
    EXPECT_FALSE(answer.error) << answer.error.message();
    return answer.value;
  };
  ASSERT_FALSE(SyncSession(R"({"isLoggedIn":false})"));
  EXPECT_EQ(ready(), R"({"canSubmit":false})");
  // Being logged in is not enough: a token of two blanks must still give canSubmit false, although
  // the user id and email are filled in.
  ASSERT_FALSE(SyncSession(R"({"isLoggedIn":true,"userId":"42","email":"kim@school.test","token":"  "})"));
  EXPECT_EQ(ready(), R"({"canSubmit":false})");
  ASSERT_FALSE(SyncSession(R"({"isLoggedIn":true,"userId":"42","email":"kim@school.test","token":"vls_x"})"));
  EXPECT_EQ(ready(), R"({"canSubmit":true})");

  // Reads the session synced last, to check that each value lands in its own field.
  std::optional<relay::Session> session = SessionFromAuthModule(core::Context::Background());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->UserID, "42");
  EXPECT_EQ(session->Token, "vls_x");
  EXPECT_EQ(session->Email, "kim@school.test");
}

}  // namespace
}  // namespace tavelund::modules::market
