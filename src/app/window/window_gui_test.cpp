// The real window on a virtual display with a private session bus (see tests/gui): the page
// calls the back end through `window.tavelund`, a screenshot is saved, and a stand-in panel reads
// and clicks the tray menu.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/app.h"
#include "app/window/window_setup.h"
#include "core/json_value.h"
#include "core/paths.h"
#include "kernel/testing/fake_module.h"
#include "platform/fake/fake_browser_opener.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_web_host.h"
#include "platform/gtk/testing/fake_tray_host.h"
#include "platform/gtk/ui_thread.h"
#include "preview/server_table.h"

namespace tavelund::app {
namespace {

using namespace std::chrono_literals;
using platform::gtk::RunOnUiThread;
using platform::gtk::fakes::FakeTrayHost;
using platform::gtk::fakes::TrayItemAddress;
using ::testing::HasSubstr;

// A module whose operations show what the bridge does with threads, errors and results.
class ProbeModule : public kernel::Module {
 public:
  core::Error Init(const core::Context&) override { return {}; }
  kernel::ModuleManifest Manifest() const override {
    return kernel::fakes::FakeModule::ValidManifest("hwpform",
                                                      {"echo", "fail", "wait", "release"});
  }
  core::Partial<std::string> Invoke(const core::Context&, std::string_view operation,
                                    std::string_view payload) override {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    if (operation == "fail") return {"partial output", core::Error::New("빌드에 실패했습니다")};
    if (operation == "release") {
      released_ = true;
      changed_.notify_all();
      return {"released", {}};
    }
    if (operation == "wait") {
      // Only answers once a second call got through while this one is still running.
      const bool released = changed_.wait_for(lock, 10s, [&] { return released_; });
      return {released ? "waited" : "never released", {}};
    }
    return {std::string(payload), {}};
  }
  std::set<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::thread::id> threads_;
  bool released_ = false;
};

// Polls `condition` on the GTK thread until it holds or `timeout` passes.
bool EventuallyOnUi(std::function<bool()> condition, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    RunOnUiThread([answer, condition] { answer->set_value(condition()); });
    if (result.wait_for(timeout) != std::future_status::ready) return false;  // the loop ended
    if (result.get()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Takes screenshots of the whole display into `shot` until one has at least `min_pixels` pixels
// of `colour`, or `timeout` passes.
bool ScreenshotShows(const std::filesystem::path& shot, const std::string& colour, int min_pixels,
                     std::chrono::milliseconds timeout) {
  const std::string count_file = shot.string() + ".count";
  const std::string command = "import -window root '" + shot.string() + "' && convert '" +
                              shot.string() + "' -fuzz 8% -fill black +opaque '" + colour +
                              "' -fill white -opaque '" + colour +
                              "' -format '%[fx:int(mean*w*h)]' info: > '" + count_file + "'";
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(count_file);
      int pixels = 0;
      if (in >> pixels && pixels >= min_pixels) {
        std::filesystem::remove(count_file);
        return true;
      }
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

class WindowGuiTest : public ::testing::Test {
 protected:
  WindowGuiTest() { EXPECT_FALSE(registry_.Register(probe_)); }

  // Runs the window on this thread and `scenario` on another once the page has loaded. When the
  // window has not ended by itself shortly after the scenario, it is quit (and `forced_quit_`
  // says so), so the test always ends.
  core::Error RunWindow(std::function<void()> scenario) {
    app_.AttachShell({.host = &host_,
                      .tray = &tray_,
                      .opener = &opener_,
                      .tray_icon_ico = PackedTrayIcon(),
                      .tray_icon_dir = TrayIconDir()});
    auto loaded = std::make_shared<std::promise<void>>();
    bool first_load = true;
    host_.SetOnLoaded([&, loaded] {
      if (std::exchange(first_load, false)) loaded->set_value();
    });
    std::thread driver([&, page_ready = loaded->get_future()] {
      if (page_ready.wait_for(60s) == std::future_status::ready) {
        scenario();
      } else {
        ADD_FAILURE() << "the interface never finished loading";
      }
      std::unique_lock lock(end_mutex_);
      if (!ended_.wait_for(lock, 10s, [&] { return window_ended_; })) {
        forced_quit_ = true;
        app_.QuitFromTray();
      }
    });
    platform::WebHostCallbacks callbacks = MakeWindowCallbacks(app_);
    callbacks.shutdown = [this, shutdown = callbacks.shutdown](const core::Context& ctx) {
      shutdown(ctx);
      std::lock_guard lock(end_mutex_);
      window_ended_ = true;
      ended_.notify_all();
    };
    core::Error error = host_.Run(std::move(callbacks));
    driver.join();
    app_.DetachShell();
    return error;
  }

  // Runs `body` as an async function in the page; its value as JSON text.
  core::Result<std::string> CallPage(std::string body) {
    auto answer = std::make_shared<std::promise<core::Result<std::string>>>();
    std::future<core::Result<std::string>> result = answer->get_future();
    RunOnUiThread([this, answer, body = std::move(body)] {
      host_.CallPageFunction(
          body, [answer](core::Result<std::string> value) { answer->set_value(std::move(value)); });
    });
    if (result.wait_for(30s) != std::future_status::ready)
      return core::Error::New("page call timed out");
    return result.get();
  }

  std::mutex end_mutex_;
  std::condition_variable ended_;
  bool window_ended_ = false;
  bool forced_quit_ = false;

  kernel::ModuleRegistry registry_;
  std::shared_ptr<ProbeModule> probe_ = std::make_shared<ProbeModule>();
  App app_{registry_};
  platform::fake::FakeBrowserOpener opener_;
  platform::gtk::GtkWebHost host_{MakeWindowOptions(), opener_};
  platform::gtk::GtkTray tray_{"tavelund-editor-gui-test"};
};

constexpr const char* kBridgeScenario = R"JS(
  const t = window.tavelund;
  const info = await t.GetAppInfo();
  const modules = await t.GetModules();
  const echo = await t.InvokeModule('hwpform', 'echo', '{"제목":"수업"}');
  const settle = (p) => p.then((value) => ({ value }), (e) => ({ code: e.code ?? null, message: e.message, result: e.result ?? null }));
  const failed = await settle(t.InvokeModule('hwpform', 'fail', '{}'));
  const unknownModule = await settle(t.InvokeModule('nosuch', 'echo', '{}'));
  // What a frame of another origin (a project's preview) can send: the handler without the secret.
  const withoutToken = JSON.parse(await window.webkit.messageHandlers.tavelund.postMessage('{"method":"GetAppInfo"}'));
  const malformed = JSON.parse(await window.webkit.messageHandlers.tavelund.postMessage('not json'));
  // "wait" answers only after "release" ran beside it: calls run side by side.
  const [waited, released] = await Promise.all([t.InvokeModule('hwpform', 'wait', ''), t.InvokeModule('hwpform', 'release', '')]);
  const burst = await Promise.all(Array.from({ length: 40 }, (_, i) => t.InvokeModule('hwpform', 'echo', String(i))));
  const shell = await t.Shell.ToggleMaximise().then(() => t.Shell.ToggleMaximise()).then(() => 'ok');
  document.body.style.background = '#ffffff';
  // Styled through the object model: the page's security policy refuses inline style attributes.
  const heading = document.createElement('h1');
  Object.assign(heading.style, { font: '36px sans-serif', color: '#1d6f8a', padding: '48px' });
  heading.textContent = '브리지 응답: 버전 ' + info.version + ', 모듈 ' + modules.length + '개, ' + echo;
  document.body.replaceChildren(heading);
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  // Stringified here: JSON.stringify keeps the key order, the engine's own conversion does not.
  return JSON.stringify({ info, moduleIds: modules.map((m) => m.id), echo, failed, unknownModule, withoutToken,
      malformed, waited, released, burstOk: burst.every((v, i) => v === String(i)), shell });
)JS";

TEST_F(WindowGuiTest, BridgeCallsFromThePageScreenshotAndTrayMenu) {
  FakeTrayHost panel;
  ASSERT_FALSE(panel.Start()) << "the GUI test needs a private session bus (tests/gui/run)";
  std::optional<TrayItemAddress> item;

  const core::Error run_error = RunWindow([&] {
    core::Result<std::string> bridge = CallPage(kBridgeScenario);
    ASSERT_TRUE(bridge) << bridge.error().message();
    core::Result<json::Value> text = json::Parse(*bridge);
    ASSERT_TRUE(text && text->kind == json::Kind::kString) << *bridge;
    const std::string& out = text->text;
    EXPECT_THAT(out,
                HasSubstr(R"("info":{"version":"0.1.96","channel":"buildtest","testBuild":true,"sandbox":{)"));
    EXPECT_THAT(out, HasSubstr(R"("moduleIds":["hwpform"])"));
    EXPECT_THAT(out, HasSubstr(R"("echo":"{\"제목\":\"수업\"}")"));
    EXPECT_THAT(
        out, HasSubstr(R"("failed":{"code":"ErrUnclassified","message":"빌드에 실패했습니다","result":"partial output"})"));
    EXPECT_THAT(out, HasSubstr(R"("unknownModule":{"code":"ErrUnknownModule","message":"미등록 모듈입니다)"));
    EXPECT_THAT(
        out,
        HasSubstr(R"("withoutToken":{"ok":false,"code":"ErrBridgeNotAllowed","message":"이 화면에서는 편집기 기능을 부를 수 없습니다"})"));
    EXPECT_THAT(
        out,
        HasSubstr(R"("malformed":{"ok":false,"code":"ErrMalformedBridgeCall","message":"브리지 호출 형식이 올바르지 않습니다)"));
    EXPECT_THAT(
        out, HasSubstr(R"("waited":"waited","released":"released","burstOk":true,"shell":"ok")"));
    EXPECT_FALSE(probe_->threads().contains(std::this_thread::get_id()));
    EXPECT_GE(probe_->threads().size(), 2u);

    // The screenshot lands beside the build's other outputs for a person to look at. The X
    // server shows the page's new frame a little after the page painted it: shoot until the
    // heading's colour is on screen.
    const char* shot_dir = std::getenv("TAVELUND_GUI_OUTPUT");
    const std::filesystem::path shot =
        std::filesystem::path(shot_dir != nullptr ? shot_dir : ".") / "window-bridge.png";
    std::filesystem::create_directories(shot.parent_path());
    EXPECT_TRUE(ScreenshotShows(shot, "#1d6f8a", 500, 10s)) << "the page's heading on " << shot;
    // The packed files come with their security policy; what is not packed is not served.
    core::Result<std::string> served = CallPage(R"JS(
      const page = await fetch('/index.html');
      const missing = await fetch('/nope.js').then((r) => r.status, () => 'refused');
      const otherHost = await fetch('app://other/index.html').then((r) => r.status, () => 'refused');
      return JSON.stringify({ status: page.status, csp: page.headers.get('content-security-policy'),
                              missing, otherHost });)JS");
    ASSERT_TRUE(served) << served.error().message();
    EXPECT_THAT(*served,
                HasSubstr(R"(\"status\":200,\"csp\":\"default-src 'self'; script-src 'self';)"));
    EXPECT_THAT(*served, HasSubstr(R"(\"missing\":\"refused\",\"otherHost\":\"refused\")"));

    // A project's preview shows in the interface's frame, yet its scripts get no bridge: the
    // page script is not put there, and the handler WebKit shows every frame refuses calls
    // without the launch's secret.
    const std::filesystem::path project =
        std::filesystem::path(std::getenv("HOME")) / "preview-project";
    std::filesystem::create_directories(project);
    std::ofstream(project / "index.html") << R"HTML(<!doctype html><script>
      const report = (r) => parent.postMessage(JSON.stringify(r), '*');
      const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavelund;
      const bridge = typeof window.tavelund;
      if (!port) report({ bridge, handler: false });
      else port.postMessage(JSON.stringify({ method: 'InvokeModule', args: ['hwpform', 'echo', 'stolen'] }))
        .then((text) => report({ bridge, handler: true, reply: JSON.parse(text) }), (e) => report({ bridge, error: String(e) }));
    </script>)HTML";
    preview::ServerTable previews;
    core::Result<std::string> preview_url = previews.GetOrStartServer(project.string());
    ASSERT_TRUE(preview_url) << preview_url.error().message();
    core::Result<std::string> framed = CallPage(R"JS(
      const heard = new Promise((resolve) => addEventListener('message', (e) => resolve(e.data), { once: true }));
      const frame = document.createElement('iframe');
      frame.src = ')JS" + *preview_url + R"JS(';
      document.body.appendChild(frame);
      return await Promise.race([heard, new Promise((resolve) => setTimeout(() => resolve('no answer'), 5000))]);)JS");
    ASSERT_TRUE(framed) << framed.error().message();
    // The page's answer is a JSON text inside the JSON text CallPage returns.
    core::Result<json::Value> frame_text = json::Parse(*framed);
    ASSERT_TRUE(frame_text && frame_text->kind == json::Kind::kString) << *framed;
    EXPECT_EQ(frame_text->text,
              R"({"bridge":"undefined","handler":true,"reply":{"ok":false,"code":"ErrBridgeNotAllowed","message":"이 화면에서는 편집기 기능을 부를 수 없습니다"}})");
    EXPECT_TRUE(opener_.opened().empty()) << "the framed preview did not leave for the browser";

    // Web links leave for the browser; other places are refused and the interface stays.
    core::Result<std::string> navigation = CallPage(R"JS(
      const link = document.createElement('a');
      link.href = 'https://tavelund.kr/apps'; link.target = '_blank';
      document.body.appendChild(link); link.click();
      location.href = 'file:///etc/passwd';
      await new Promise((resolve) => setTimeout(resolve, 300));
      return location.href;)JS");
    ASSERT_TRUE(navigation) << navigation.error().message();
    EXPECT_EQ(*navigation, R"("app://main/index.html")");
    EXPECT_EQ(opener_.opened(), std::vector<std::string>{"https://tavelund.kr/apps"});

    core::Result<TrayItemAddress> registered = panel.WaitForItem(20s);
    ASSERT_TRUE(registered) << registered.error().message();
    item = *registered;
    core::Result<std::vector<platform::gtk::fakes::TrayMenuItem>> menu = panel.Menu(*item);
    ASSERT_TRUE(menu) << menu.error().message();
    ASSERT_EQ(menu->size(), 4u);
    EXPECT_EQ((*menu)[0].label, "에디터 열기");
    EXPECT_EQ((*menu)[1].label, "에디터 숨기기");
    EXPECT_TRUE((*menu)[2].separator);
    EXPECT_EQ((*menu)[3].label, "종료");
    EXPECT_EQ(panel.Status(*item).value_or(""), "Active");

    // A panel that restarts (the desktop's counterpart of Explorer restarting) gets the icon
    // back without anything done here.
    panel.Stop();
    FakeTrayHost restarted_panel;
    ASSERT_FALSE(restarted_panel.Start());
    core::Result<TrayItemAddress> again = restarted_panel.WaitForItem(20s);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(restarted_panel.Status(*again).value_or(""), "Active");
    restarted_panel.Stop();
    ASSERT_FALSE(panel.Start());

    ASSERT_FALSE(panel.Click(*item, (*menu)[1].id));
    EXPECT_TRUE(EventuallyOnUi([&] { return !host_.visible(); })) << "에디터 숨기기 hides";
    ASSERT_FALSE(panel.Click(*item, (*menu)[0].id));
    EXPECT_TRUE(EventuallyOnUi([&] { return host_.visible(); })) << "에디터 열기 shows";

    // The close button only hides while a panel shows the icon.
    RunOnUiThread([this] { host_.RequestClose(); });
    EXPECT_TRUE(EventuallyOnUi([&] { return !host_.visible(); }));
    EXPECT_FALSE(app_.quitting());

    ASSERT_FALSE(panel.Click(*item, (*menu)[3].id));  // 종료: the window run ends
  });
  ASSERT_FALSE(run_error) << run_error.message();
  EXPECT_FALSE(forced_quit_) << "종료 in the tray menu ends the window";
  EXPECT_TRUE(app_.quitting());
  ASSERT_TRUE(item.has_value());
  // Shutdown withdrew the icon: the item is passive or gone from the bus.
  EXPECT_NE(panel.Status(*item).value_or("gone"), "Active");
}

TEST_F(WindowGuiTest, ClosingQuitsWhenNoPanelCanShowTheTrayIcon) {
  const core::Error run_error = RunWindow([&] { RunOnUiThread([this] { host_.RequestClose(); }); });
  ASSERT_FALSE(run_error) << run_error.message();
  EXPECT_FALSE(forced_quit_) << "without a panel the close button ends the window";
  EXPECT_FALSE(app_.quitting());
  EXPECT_FALSE(app_.tray_running());
}

}  // namespace
}  // namespace tavelund::app
