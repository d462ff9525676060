// The App's part in the window's life: start-up, the tray thread, closing, quitting and shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "app/window/window_setup.h"
#include "platform/fake/fake_browser_opener.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/fake_web_host.h"
#include "support/temp_home.h"

namespace tavelund::app {
namespace {

using platform::TrayCommand;
using ::testing::HasSubstr;

// Gives the App fakes for the window, the tray and the browser opener, so its shell logic runs
// without a desktop.
class AppShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.AttachShell({.host = &host_,
                      .tray = &tray_,
                      .opener = &opener_,
                      .tray_icon_ico = PackedTrayIcon(),
                      .tray_icon_dir = test_support::TestHome() / "tray"});
  }
  void TearDown() override {
    // The fakes are declared after app_ and so are destroyed before it; detaching first keeps the
    // App from using them at the end of their lives.
    app_.DetachShell();
    // The opener outlives a single App, so it is cleared here; the opener test relies on starting
    // with none installed.
    platform::SetBrowserOpener({});
  }

  kernel::ModuleRegistry registry_;
  App app_{registry_};
  platform::fake::FakeWebHost host_;
  platform::fake::FakeTray tray_;
  platform::fake::FakeBrowserOpener opener_;
};

TEST_F(AppShellTest, StartupRunsOneTrayWithThePackedSmallFrameAndShutdownEndsIt) {
  app_.Startup(core::Context::Background());
  // The tray runs on its own thread, so its state can be read only once that thread has got going.
  tray_.WaitForRun();
  EXPECT_TRUE(app_.tray_running());

  app_.StartTray();  // a second start while one runs
  EXPECT_EQ(tray_.run_calls(), 1);

  // The icon file holds the packed ICO's 16 × 16 PNG frame.
  std::ifstream icon(tray_.icon_png(), std::ios::binary);
  const std::string png(std::istreambuf_iterator<char>(icon), {});
  // 24 bytes cover the 8-byte PNG signature, the length and type of the IHDR chunk (8 bytes), and
  // the width and height (4 bytes each).
  ASSERT_GE(png.size(), 24u);
  // Starts at 1 because the first signature byte is 0x89, not a letter.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // PNG stores both numbers as 32-bit big-endian values, so 16 is 00 00 00 10. The explicit length
  // 8 is needed because a plain C string would end at the first zero byte.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x10\0\0\0\x10", 8)) << "width and height 16";

  app_.Shutdown(core::Context::Background());
  EXPECT_TRUE(tray_.shut_down());
  // TearDown calls DetachShell again, so a second call must be harmless.
  app_.DetachShell();
  EXPECT_FALSE(app_.tray_running());
}

TEST_F(AppShellTest, CloseHidesOnlyWhileATrayHostCanBringTheWindowBack) {
  struct Case {
    bool host_present;
    bool quit_chosen;
    bool keep_window;
  };
  const Case cases[] = {
      {true, false, true},
      // No panel shows the icon: a hidden window could never come back, so the close goes through.
      {false, false, false},
      {true, true, false},
  };
  // Choosing quit stays in effect for an App, so each case needs its own.
  for (const Case& c : cases) {
    kernel::ModuleRegistry registry;
    App app(registry);
    platform::fake::FakeWebHost host;
    platform::fake::FakeTray tray;
    tray.host_present = c.host_present;
    app.AttachShell({.host = &host, .tray = &tray});
    if (c.quit_chosen) app.QuitFromTray();
    // True cancels the close and hides the window instead; false lets the close go on.
    EXPECT_EQ(app.BeforeClose(core::Context::Background()), c.keep_window);
    EXPECT_EQ(host.hide_calls, c.keep_window ? 1 : 0);
  }
}

TEST_F(AppShellTest, TrayMenuShowsHidesAndQuits) {
  app_.Startup(core::Context::Background());
  tray_.WaitForRun();

  tray_.Choose(TrayCommand::kHideEditor);
  EXPECT_FALSE(host_.visible);
  tray_.Choose(TrayCommand::kOpenEditor);
  EXPECT_TRUE(host_.visible);
  EXPECT_EQ(host_.quit_calls, 0);

  tray_.Choose(TrayCommand::kQuit);
  EXPECT_TRUE(app_.quitting());
  EXPECT_EQ(host_.quit_calls, 1);
  EXPECT_FALSE(app_.BeforeClose(core::Context::Background()))
      << "the close after 종료 goes through";
}

TEST_F(AppShellTest, StartupInstallsTheBrowserOpenerThatRefusesNonWebAddresses) {
  EXPECT_FALSE(platform::OpenBrowser("https://tavelund.kr/")) << "no opener yet: nothing happens";
  EXPECT_TRUE(opener_.opened().empty());

  app_.Startup(core::Context::Background());
  EXPECT_FALSE(platform::OpenBrowser("https://tavelund.kr/login"));
  core::Error refused = platform::OpenBrowser("file:///etc/passwd");
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused.message(), HasSubstr("웹 주소가 아니어서"));
  // The refused file address never reached the opener, so only the web address is listed.
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{"https://tavelund.kr/login"});
}

TEST_F(AppShellTest, TrayProblemsAreLoggedAndTheAppGoesOn) {
  kernel::ModuleRegistry registry;
  App app(registry);
  platform::fake::FakeTray tray;
  tray.FailRunWith(core::Error::New("no session bus"));
  app.AttachShell({.tray = &tray, .tray_icon_dir = test_support::TestHome()});  // no icon bytes

  ::testing::internal::CaptureStderr();
  // The capture ends right after this call, so StartTray must have logged both problems by the
  // time it returns.
  app.StartTray();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("트레이 아이콘 생성 실패: invalid ico data\n"));
  EXPECT_THAT(log, HasSubstr("트레이 윈도우 생성 실패: no session bus\n"));
  EXPECT_EQ(tray.icon_png(), std::filesystem::path()) << "the tray ran without an icon";
  EXPECT_FALSE(app.tray_running());
}

}  // namespace
}  // namespace tavelund::app
