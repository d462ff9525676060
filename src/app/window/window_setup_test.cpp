/*
 * Checks the window's set-up and the bridge behind it without opening a window. The first tests
 * read the title, folders, options and packed icon directly. The last one sends calls through
 * AnswerBridgeCall to an App with one fake module and compares the encoded JSON text, so key order
 * and escaping count too.
 */
#include "app/window/window_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/bridge_dispatch.h"
#include "app/app_info.h"
#include "core/json.h"
#include "kernel/testing/fake_module.h"
#include "platform/tray_icon.h"

namespace tavelund::app {
namespace {

using kernel::fakes::FakeModule;
using platform::BridgeCall;
using platform::EncodeBridgeReply;

TEST(WindowSetupTest, TitleAndWebViewDataFolder) {
  // The version is spelled out, so this line has to change together with settings::kAppVersion.
  EXPECT_EQ(WindowTitle(), "타벨룬드 에디터 v0.1.96 (테스트)");

  setenv("LOCALAPPDATA", "/data/teacher", 1);
  EXPECT_EQ(WebViewDataDir(), std::filesystem::path("/data/teacher/TavelundEditorTest/WebView2"));

  // With all four variables gone the folder part is empty and joining leaves a relative path. The
  // two results differ within one process, so the environment must be read again on each call.
  for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "XDG_DATA_HOME", "HOME"}) unsetenv(name);
  EXPECT_EQ(WebViewDataDir(), std::filesystem::path("TavelundEditorTest/WebView2"));
  EXPECT_TRUE(WebViewDataDir().is_relative());
}

TEST(WindowSetupTest, OptionsServeThePackedInterface) {
  const platform::WebHostOptions options = MakeWindowOptions();
  EXPECT_EQ(options.width, 1440);
  EXPECT_EQ(options.height, 920);
  EXPECT_EQ(options.min_width, 1024);
  EXPECT_EQ(options.min_height, 680);
  EXPECT_TRUE(options.frameless && options.transparent && options.light_theme);
  // ASSERT stops the test here if the page is missing, before the next line dereferences the
  // optional.
  ASSERT_TRUE(options.assets("/index.html"));
  EXPECT_THAT(std::string(options.assets("/index.html")->mime_type),
              ::testing::StartsWith("text/html"));
  EXPECT_FALSE(options.assets("/../../etc/passwd"));
  EXPECT_THAT(options.content_security_policy, ::testing::HasSubstr("script-src 'self';"));
}

TEST(WindowSetupTest, PackedTrayIconHasSixSquareFramesAndTheSmallOneIsChosen) {
  const std::span<const unsigned char> ico = PackedTrayIcon();
  // An ICO file starts with a 6-byte header, then one 16-byte entry per image: six images need at
  // least 102 bytes. Stopping here keeps the reads below inside the data.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(ico[4], 6);
  const int want[] = {16, 32, 48, 64, 128, 0};  // 0 stands for 256
  for (int i = 0; i < 6; ++i) {
    // Entry i starts at 6 + 16 * i with width, then height; its bit depth is at offset 6. For i =
    // 2 these are bytes 38, 39 and 44.
    EXPECT_EQ(ico[6 + 16 * i], want[i]);
    EXPECT_EQ(ico[6 + 16 * i + 1], want[i]);
    EXPECT_EQ(ico[6 + 16 * i + 6], 32) << "bits per pixel of frame " << i;
  }
  core::Result<platform::IconFrame> frame = platform::ChooseIconFrame(ico);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 16);
}

TEST(BridgeDispatchTest, AnswersTheThreeBoundCallsAndRefusesTheRest) {
  kernel::ModuleRegistry registry;
  auto module = std::make_shared<FakeModule>(FakeModule::ValidManifest("workspace", {"runBuild"}));
  ASSERT_FALSE(registry.Register(module));
  App app(registry);

  struct Case {
    BridgeCall call;
    core::Partial<std::string> module_answer;
    std::string want;
  };
  // The build's identity with the protection this machine offers, as the bridge writes it.
  const std::string kAppInfoReply = R"({"ok":true,"value":)" + json::Write(AppInfo{}) + "}";
  // A module's JSON travels as a string, so its quotes arrive escaped. A failing module's partial
  // output is kept as "result", which is left out when empty. The argument-count case needs the j
  // delimiter because its message contains )" and would end a plain raw string.
  const Case cases[] = {
      {{"GetAppInfo", {}},
       {},
       kAppInfoReply},
      {{"InvokeModule", {"workspace", "runBuild", "{}"}},
       {R"({"a":1})", {}},
       R"({"ok":true,"value":"{\"a\":1}"})"},
      {{"InvokeModule", {"workspace", "runBuild", "{}"}}, {"", {}}, R"({"ok":true,"value":""})"},
      {{"InvokeModule", {"workspace", "runBuild", "{}"}},
       {"build log", core::Error::New("빌드 실패")},
       R"({"ok":false,"code":"ErrUnclassified","message":"빌드 실패","result":"build log"})"},
      {{"InvokeModule", {"workspace", "runBuild", "{}"}},
       {"", core::Error::New("거부")},
       R"({"ok":false,"code":"ErrUnclassified","message":"거부"})"},
      {{"InvokeModule", {"workspace"}},
       {},
       R"j({"ok":false,"code":"ErrBridgeArguments","message":"InvokeModule에는 moduleId, operation, payload 세 인자가 필요합니다 (받은 인자 1개)"})j"},
      {{"DeleteEverything", {}},
       {},
       R"({"ok":false,"code":"ErrUnknownBridgeMethod","message":"알 수 없는 브리지 호출입니다: DeleteEverything"})"},
  };
  for (const Case& c : cases) {
    // The fake's answer is set before each call; cases refused by the bridge leave it empty.
    module->OnInvoke([&](std::string_view) { return c.module_answer; });
    EXPECT_EQ(EncodeBridgeReply(AnswerBridgeCall(app, c.call)), c.want) << c.call.method;
  }

  const std::string modules = EncodeBridgeReply(AnswerBridgeCall(app, {"GetModules", {}}));
  EXPECT_THAT(modules, ::testing::StartsWith(R"({"ok":true,"value":[{"id":"workspace")"));
}

}  // namespace
}  // namespace tavelund::app
