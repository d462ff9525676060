/*
 * Sends raw message texts to the HTTP bridge's handler and compares the status and the encoded
 * reply, with no socket involved. Behind the handler stand an App and a registry holding one fake
 * module, whose answer a test sets through OnInvoke before it sends. The fake also records the
 * last operation asked for, which shows whether a call reached it.
 */
#include "app/serve/bridge_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_info.h"
#include "core/json.h"
#include "kernel/testing/fake_module.h"

namespace tavelund::app::serve {
namespace {

using kernel::fakes::FakeModule;
using ::testing::HasSubstr;

// A new fixture object is built for each test, so answers and recorded operations do not carry
// over.
class BridgeHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = std::make_shared<FakeModule>(
        FakeModule::ValidManifest("hwpform", {"getTemplates", "exportDoc"}));
    // An error object tests true when it holds an error, so false means the module was registered.
    ASSERT_FALSE(registry_.Register(module_));
  }
  kernel::ModuleRegistry registry_;
  std::shared_ptr<FakeModule> module_;
  // Declared after registry_ because members are built in declaration order and this initialiser
  // uses it.
  App app_{registry_};
};

// Serve mode answers exactly what the window answers for the same message.
TEST_F(BridgeHandlerTest, AnswersInTheWindowsWireFormat) {
  struct Case {
    std::string_view body;
    core::Partial<std::string> module_answer;
    std::string_view want;
  };
  // The build's identity with the protection this machine offers, as the bridge writes it.
  const std::string kAppInfoReply = R"({"ok":true,"value":)" + json::Write(AppInfo{}) + "}";
  // The spaces around hwpform check that the id still finds its module, and one row leaves args
  // out. The two failing exports differ in their text: a non-empty one becomes the result field,
  // an empty one leaves the field out. One row needs the j delimiter because its text itself
  // contains a closing parenthesis followed by a quote.
  const Case cases[] = {
      {R"({"method":"GetAppInfo","args":[]})",
       {},
       kAppInfoReply},
      {R"({"method":"GetAppInfo"})",
       {},
       kAppInfoReply},
      {R"({"method":"InvokeModule","args":[" hwpform ","getTemplates","{\"a\":1}"]})",
       {R"({"templates":["기본"]})", {}},
       R"({"ok":true,"value":"{\"templates\":[\"기본\"]}"})"},
      {R"({"method":"InvokeModule","args":["hwpform","exportDoc","{}"]})",
       {"build output", core::Error::New("빌드 실패")},
       R"({"ok":false,"code":"ErrUnclassified","message":"빌드 실패","result":"build output"})"},
      {R"({"method":"InvokeModule","args":["hwpform","exportDoc","{}"]})",
       {"", core::Error::New("")},
       R"({"ok":false,"code":"ErrUnclassified","message":""})"},
      {R"({"method":"InvokeModule","args":["hwpform"]})",
       {},
       R"j({"ok":false,"code":"ErrBridgeArguments","message":"InvokeModule에는 moduleId, operation, payload 세 인자가 필요합니다 (받은 인자 1개)"})j"},
      {R"({"method":"Shell.Close","args":[]})",
       {},
       R"({"ok":false,"code":"ErrUnknownBridgeMethod","message":"알 수 없는 브리지 호출입니다: Shell.Close"})"},
  };
  for (const Case& c : cases) {
    module_->OnInvoke([&](std::string_view) { return c.module_answer; });
    const BridgeResponse r = HandleBridgeCall(app_, c.body);
    EXPECT_EQ(r.status, 200) << c.body;
    EXPECT_EQ(r.body, c.want) << c.body;
  }
}

TEST_F(BridgeHandlerTest, InvokeModulePassesTheThreeTexts) {
  std::string seen_payload;
  module_->OnInvoke([&](std::string_view payload) -> core::Partial<std::string> {
    seen_payload = payload;
    return {"{}", {}};
  });
  HandleBridgeCall(app_, R"({"method":"InvokeModule","args":["hwpform","getTemplates","{\"a\":1}"]})");
  // The payload is JSON inside a JSON string, so exactly one level of escaping must be undone.
  EXPECT_EQ(seen_payload, R"({"a":1})");
  EXPECT_EQ(module_->last_operation(), "getTemplates");
}

TEST_F(BridgeHandlerTest, KernelErrorsComeBackWithTheirMessage) {
  const BridgeResponse r =
      HandleBridgeCall(app_, R"({"method":"InvokeModule","args":["nosuch","x","{}"]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_THAT(r.body, HasSubstr(R"({"ok":false,"code":"ErrUnknownModule","message":"미등록 모듈입니다: \"nosuch\" 모듈이)"));
}

TEST_F(BridgeHandlerTest, UnreadableMessagesAre400AndReachNoModule) {
  // In order: empty text, no JSON, no method, arguments that are not strings, and extra text after
  // a complete object.
  for (std::string_view body :
       {"", "not json", R"({"moduleId":"hwpform","operation":"getTemplates","payload":"{}"})",
        R"({"method":"InvokeModule","args":[1,2,3]})", R"({"method":"GetAppInfo"} {})"}) {
    const BridgeResponse r = HandleBridgeCall(app_, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_THAT(r.body, HasSubstr(R"({"ok":false,"code":"ErrMalformedBridgeCall","message":"브리지 호출 형식이 올바르지 않습니다)"))
        << body;
  }
  // Still empty, so the fake module saw none of these messages.
  EXPECT_EQ(module_->last_operation(), "");
}

TEST_F(BridgeHandlerTest, AStrayExceptionBecomesTheInternalError) {
  module_->OnInvoke(
      [](std::string_view) -> core::Partial<std::string> { throw std::runtime_error("boom"); });
  const BridgeResponse r =
      HandleBridgeCall(app_, R"({"method":"InvokeModule","args":["hwpform","exportDoc","{}"]})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":false,"code":"ErrBridgeInternal","message":"내부 오류가 발생했습니다: boom"})");
}

}  // namespace
}  // namespace tavelund::app::serve
