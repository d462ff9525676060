#include "app/serve/bridge_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "kernel/testing/fake_module.h"

namespace tavelund::app::serve {
namespace {

using kernel::fakes::FakeModule;
using ::testing::HasSubstr;

class BridgeHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::make_shared<FakeModule>(
        FakeModule::ValidManifest("hwpform", {"getTemplates", "exportDoc"}));
    ASSERT_FALSE(registry_.Register(module_));
  }
  kernel::ModuleRegistry registry_;
  std::shared_ptr<FakeModule> module_;
  App app_{registry_};
};

TEST_F(BridgeHandlerTest, GetAppInfoAnswersTheRecord) {
  const BridgeResponse r = HandleBridgeCall(app_, "GetAppInfo", "{}");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body,
            R"({"ok":true,"result":{"version":"0.1.96","channel":"buildtest","testBuild":true}})");
}

TEST_F(BridgeHandlerTest, GetModulesAnswersTheListing) {
  const BridgeResponse r = HandleBridgeCall(app_, "GetModules", "");
  EXPECT_EQ(r.status, 200);
  EXPECT_THAT(r.body, HasSubstr(R"({"ok":true,"result":[{"id":"hwpform",)"));
}

TEST_F(BridgeHandlerTest, InvokeModulePassesTheThreeTextsAndAnswersTheResultText) {
  std::string seen_payload;
  module_->OnInvoke([&](std::string_view payload) -> core::Partial<std::string> {
    seen_payload = payload;
    return {R"({"templates":["기본"]})", {}};
  });
  const BridgeResponse r = HandleBridgeCall(
      app_, "InvokeModule",
      R"({"moduleId":" hwpform ","operation":"getTemplates","payload":"{\"a\":1}"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true,"result":"{\"templates\":[\"기본\"]}"})");
  EXPECT_EQ(seen_payload, R"({"a":1})");
  EXPECT_EQ(module_->last_operation(), "getTemplates");
}

TEST_F(BridgeHandlerTest, KernelErrorsComeBackWithTheirMessage) {
  const BridgeResponse r = HandleBridgeCall(
      app_, "InvokeModule", R"({"moduleId":"nosuch","operation":"x","payload":"{}"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_THAT(r.body, HasSubstr(R"("ok":false,"error":"미등록 모듈입니다: \"nosuch\" 모듈이)"));
  EXPECT_THAT(r.body, HasSubstr(R"("result":"")"));
}

TEST_F(BridgeHandlerTest, AResultAndAnErrorTravelTogether) {
  module_->OnInvoke([](std::string_view) -> core::Partial<std::string> {
    return {"build output", core::Error::New("빌드 실패")};
  });
  const BridgeResponse r = HandleBridgeCall(
      app_, "InvokeModule", R"({"moduleId":"hwpform","operation":"exportDoc","payload":"{}"})");
  EXPECT_EQ(r.body, R"({"ok":false,"error":"빌드 실패","result":"build output"})");
}

TEST_F(BridgeHandlerTest, AnErrorWithoutMessageIsStillAFailure) {
  module_->OnInvoke([](std::string_view) -> core::Partial<std::string> {
    return {"", core::Error::New("")};
  });
  const BridgeResponse r = HandleBridgeCall(
      app_, "InvokeModule", R"({"moduleId":"hwpform","operation":"exportDoc","payload":"{}"})");
  EXPECT_EQ(r.body, R"({"ok":false,"result":""})");
}

TEST_F(BridgeHandlerTest, UnreadableRequestsAre400AndReachNoModule) {
  for (std::string_view body :
       {"", "not json", R"({"moduleId":"hwpform","operation":"getTemplates","extra":1})",
        R"({"moduleId":1,"operation":"getTemplates","payload":"{}"})"}) {
    const BridgeResponse r = HandleBridgeCall(app_, "InvokeModule", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_THAT(r.body, HasSubstr("잘못된 브리지 요청입니다")) << body;
  }
  EXPECT_EQ(module_->last_operation(), "");
}

TEST_F(BridgeHandlerTest, UnknownMethodsAre404) {
  EXPECT_EQ(HandleBridgeCall(app_, "Shutdown", "{}").status, 404);
  EXPECT_EQ(HandleBridgeCall(app_, "getappinfo", "{}").status, 404);
}

TEST_F(BridgeHandlerTest, AStrayExceptionBecomesAnInternalError) {
  module_->OnInvoke(
      [](std::string_view) -> core::Partial<std::string> { throw std::runtime_error("boom"); });
  const BridgeResponse r = HandleBridgeCall(
      app_, "InvokeModule", R"({"moduleId":"hwpform","operation":"exportDoc","payload":"{}"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"internal error: boom","result":""})");
}

}  // namespace
}  // namespace tavelund::app::serve
