// linkDevice end to end against tavelund-platform-sim: the development flavour's built-in origin
// is the simulator's platform host, reached through TAVELUND_PLATFORM_SIM, and the process-wide
// browser opener visits the authorize page the way a browser would (following the simulator's
// redirect to the editor's loopback callback). The keyring is a fake one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "core/build_flavour.h"
#include "core/files.h"
#include "deploy/device_link.h"
#include "deploy/device_token.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "platform/browser_opener.h"
#include "platform/fake/fake_keyring.h"
#include "simulator/testing/running_simulator.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets its own simulator, keyring and kernel. Link() blocks inside the handler while the
// opener hook sends a second thread to the authorize page; that visit ends on the loopback
// callback, which lets the link finish. Afterwards Page() gives what the browser saw and Stored()
// what reached the keyring.
class DeviceLinkSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = sim::testing::RunningSimulator::Start();
    ASSERT_TRUE(started) << started.error().message();
    sim_ = std::move(*started);
    setenv(std::string(core::kPlatformSimEnv).c_str(), sim_->info_path().c_str(), 1);
    unsetenv("TAVELUND_BASE_URL");
    // getLinkedAccount also counts a token from the environment, so one inherited from the shell
    // would report hasDeviceToken without any link.
    unsetenv(deploy::kDeviceTokenEnv.data());
    platform::SetKeyring(keyring_);
    // The visit runs on its own thread because LinkDevice is still to receive the callback when
    // the opener returns; visiting inline would hold it up. The URL is copied into target, as the
    // string_view need not outlive this call.
    platform::SetBrowserOpener([this](std::string_view url) {
      opened_.push_back(std::string(url));
      visit_ = std::async(std::launch::async, [this, target = std::string(url)] {
        auto answer = sim_->VisitLikeABrowser(target);
        return answer ? answer->body : answer.error().message();
      });
      return core::Error();
    });
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "projects.json", test_support::TestHome() / "projects",
        [](const std::string&, const std::string&, const std::string&, const std::string&) {
          return core::Error();
        });
    // An Error is true when it holds a failure, so ASSERT_FALSE here means the registration
    // succeeded.
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry)));
  }
  void TearDown() override {
    // The visit thread uses sim_, so it has to end before teardown goes on. After Page() has taken
    // the result the future is no longer valid and there is nothing to wait for.
    if (visit_.valid()) visit_.wait();
    platform::SetBrowserOpener({});
    platform::SetKeyring(nullptr);
    unsetenv(std::string(core::kPlatformSimEnv).c_str());
  }

  // Returns void because the ASSERT macros need it. A failed assertion leaves just this helper,
  // and the calling test runs on.
  void Control(std::string_view path, std::string body) {
    auto answer = sim_->Control("POST", path, std::move(body));
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->status, 200) << answer->body;
  }
  core::Partial<std::string> Link(std::string_view payload = "{}") {
    return kernel_.Invoke(core::Context::Background(), "workspace", "linkDevice", payload);
  }
  // The page the browser ended on.
  std::string Page() { return visit_.valid() ? visit_.get() : std::string(); }
  // Reads the keyring directly, past the environment lookup; a failed read and an absent token
  // both come out as an empty string.
  std::string Stored() {
    return keyring_->Get(deploy::kDeviceTokenService, deploy::kDeviceTokenAccount).value_or("");
  }

  std::unique_ptr<sim::testing::RunningSimulator> sim_;
  std::shared_ptr<platform::fake::FakeKeyring> keyring_ =
      std::make_shared<platform::fake::FakeKeyring>();
  std::vector<std::string> opened_;
  std::future<std::string> visit_;
  kernel::ModuleRegistry kernel_;
};

TEST_F(DeviceLinkSimulatorTest, ApprovedLinkStoresTheIssuedTokenAndShowsItMasked) {
  Control("/sign-in", R"({"outcome":"approve"})");
  auto linked = Link();
  ASSERT_FALSE(linked.error) << linked.error.message();
  EXPECT_EQ(linked.value, R"({"hasDeviceToken":true,"maskedToken":"tvt_****"})");
  EXPECT_THAT(Page(), HasSubstr("인증이 완료되었습니다"));
  ASSERT_EQ(opened_.size(), 1u);
  // The payload was {} with no provider, so this also shows that an empty provider leads to
  // Google.
  EXPECT_THAT(opened_[0], HasSubstr("https://platform.tavelund.test/api/auth/oauth/google?"));

  const std::string token = Stored();
  EXPECT_TRUE(deploy::IsDeviceToken(token)) << token;
  // The platform knows the token under this computer's device name, for the deploy scope.
  auto state = sim_->Control("GET", "/state");
  ASSERT_TRUE(state);
  EXPECT_THAT(state->body, HasSubstr(R"("name": ")" + deploy::deviceTokenName() + "\""));

  // The audit line names the link with the masked token only.
  const std::string audit =
      core::ReadWholeFile(test_support::TestHome() / "TavelundEditor" / "audit" / "tavelund.jsonl")
          .value_or("");
  EXPECT_THAT(audit, HasSubstr("tavelund 기기 연동 완료 (토큰: tvt_****)"));
  EXPECT_THAT(audit, Not(HasSubstr(token)));

  EXPECT_EQ(kernel_.Invoke(core::Context::Background(), "workspace", "getLinkedAccount", "{}").value,
            R"({"account":null,"hasDeviceToken":true})");
}

TEST_F(DeviceLinkSimulatorTest, FailedLinksExplainThemselvesAndKeepThePreviousToken) {
  // A known earlier token makes both an overwrite and a deletion visible in the checks below.
  ASSERT_FALSE(deploy::SaveLinkedDeviceToken("tvt_previous"));
  const struct {
    std::string name;
    std::string outcome;
    std::string fault;  // a /control/fault body, or ""
    std::string message;
  } cases[] = {
      {"the teacher denies", "deny", "",
       "tavelund 연동이 완료되지 않았습니다. 브라우저에서 계정을 선택하고 승인해 주세요."},
      {"the session exchange is unavailable", "approve",
       R"({"service":"oauth-token","status":503,"times":1})",
       "tavelund 서버가 일시적으로 응답하지 않습니다. 잠시 후 [구글 계정으로 자동 연동]을 다시 눌러 "
       "주세요."},
      {"the issued token lacks the prefix", "approve",
       R"({"service":"device-tokens","status":201,"times":1,"body":"{\"token\":\"abc_123\"}"})",
       "발급된 기기 토큰의 형식이 올바르지 않습니다. [구글 계정으로 자동 연동]을 다시 눌러 주세요."},
      {"the platform has no device linking", "approve",
       R"({"service":"device-tokens","status":404,"times":1})",
       "지금은 tavelund 자동 연동을 쓸 수 없습니다. 잠시 후 [구글 계정으로 자동 연동]을 다시 눌러 "
       "주세요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Control("/sign-in", R"({"outcome":")" + c.outcome + R"("})");
    if (!c.fault.empty()) Control("/fault", c.fault);
    auto failed = Link(R"({"provider":"google"})");
    // Taking the page waits for the browser thread, so this case's requests are over before its
    // faults are cleared and the next sign-in outcome is set.
    Page();
    EXPECT_EQ(failed.value, "");
    EXPECT_EQ(failed.error.message(), c.message);
    EXPECT_EQ(Stored(), "tvt_previous");
    // Drops a fault that the flow did not use up, so that it cannot hit the next case.
    Control("/faults/clear", "{}");
  }

  // A keyring that cannot save: the platform issued a token, yet nothing is stored or shown.
  Control("/sign-in", R"({"outcome":"approve"})");
  keyring_->set_locked(true);
  auto unsaved = Link();
  Page();
  EXPECT_EQ(unsaved.error.message(),
            "tavelund 자동 연동에 실패했습니다. [구글 계정으로 자동 연동]을 다시 눌러 주세요.");
  // Unlock first: Stored() turns a failed read into an empty string, which would hide whether the
  // old token survived.
  keyring_->set_locked(false);
  EXPECT_EQ(Stored(), "tvt_previous");
}

}  // namespace
}  // namespace tavelund::modules::workspace
