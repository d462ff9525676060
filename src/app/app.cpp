/*
 * Joins the module registry to the desktop shell: window, tray and browser opener. Startup stores
 * the context, installs the opener, starts the tray thread and then initialises the modules, so
 * module code finds the context and opener in place. Tray commands come back through OnTrayCommand
 * and act on the window. The tray thread reads the shell's pieces, so they may be cleared only
 * after it has been joined, which DetachShell does and the destructor relies on.
 */
#include "app/app.h"

#include "core/log.h"
#include "platform/navigation_policy.h"
#include "platform/tray_icon.h"

namespace tavelund::app {

namespace {
constexpr std::string_view kTrayIconFileName = "tavelund-editor-tray.png";
}  // namespace

App::~App() { DetachShell(); }

core::Context App::context() const {
  // One atomic load gives a snapshot that stays valid while it is copied, even if Startup stores a
  // context meanwhile.
  const std::shared_ptr<const core::Context> stored = ctx_.load();
  return stored ? *stored : core::Context::Background();
}

core::Partial<std::string> App::InvokeModule(std::string_view module_id, std::string_view operation,
                                             std::string_view payload) const {
  return registry_.Invoke(context(), module_id, operation, payload);
}

void App::AttachShell(Shell shell) { shell_ = std::move(shell); }

void App::DetachShell() {
  // Shutdown is what makes the tray's Run return, so it has to come before the join, or the join
  // would wait on. Without a tray thread both steps are skipped, so a second call does no harm.
  if (tray_thread_.joinable()) {
    ShutdownTray();
    tray_thread_.join();
  }
  shell_ = Shell{};
}

void App::Startup(const core::Context& ctx) {
  ctx_.store(std::make_shared<const core::Context>(ctx));
  if (platform::BrowserOpener* opener = shell_.opener) {
    platform::SetBrowserOpener([opener](std::string_view url) -> core::Error {
      // Only web pages go to the browser: the desktop opener would also open files and run
      // desktop entries. A refusal is reported, not dropped silently.
      if (!platform::IsWebUrl(url)) {
        return core::Errorf("웹 주소가 아니어서 브라우저로 열 수 없습니다: {}", url);
      }
      // The desktop cannot tell whether a browser really came up; a failure to start one is
      // logged, and sign-in goes on waiting for the teacher as it would on any desktop.
      if (core::Error error = opener->Open(url))
        core::Logf("브라우저를 열 수 없습니다: {}", error.message());
      return {};
    });
  }
  // Assigning to a thread that is still joinable ends the program, so a repeated start-up keeps
  // the existing one.
  if (shell_.tray != nullptr && !tray_thread_.joinable()) {
    tray_thread_ = std::thread([this] { StartTray(); });
  }
  for (const core::Error& failure : registry_.InitAll(ctx)) {
    core::Logf("모듈 초기화 실패: {}", failure.message());
  }
}

void App::StartTray() {
  // The exchange sets the flag and reads its old value in one step, so of two callers at once just
  // one goes on. The null check comes first and leaves the flag alone when there is no tray.
  if (shell_.tray == nullptr || tray_running_.exchange(true)) return;

  // Stays empty when choosing or writing the frame fails, and Run is then called with the empty
  // path.
  std::filesystem::path icon_png;
  core::Result<platform::IconFrame> frame = platform::ChooseIconFrame(shell_.tray_icon_ico);
  core::Result<std::filesystem::path> written =
      frame ? platform::WriteIconFrameFile(*frame, shell_.tray_icon_dir, kTrayIconFileName)
            : core::Result<std::filesystem::path>(frame.error());
  if (written) {
    icon_png = *written;
  } else {
    core::Logf("트레이 아이콘 생성 실패: {}", written.error().message());
  }

  if (core::Error error = shell_.tray->Run(
          icon_png, [this](platform::TrayCommand command) { OnTrayCommand(command); })) {
    core::Logf("트레이 윈도우 생성 실패: {}", error.message());
  }
  tray_running_ = false;
}

void App::ShutdownTray() {
  if (shell_.tray != nullptr) shell_.tray->Shutdown();
}

void App::OnTrayCommand(platform::TrayCommand command) {
  switch (command) {
    case platform::TrayCommand::kOpenEditor:
      return ShowWindow();
    case platform::TrayCommand::kHideEditor:
      return HideWindow();
    case platform::TrayCommand::kQuit:
      return QuitFromTray();
  }
}

void App::ShowWindow() {
  if (shell_.host != nullptr) shell_.host->Show();
}

void App::HideWindow() {
  if (shell_.host != nullptr) shell_.host->Hide();
}

void App::QuitFromTray() {
  // Set before Quit, so that a close request arising from it passes BeforeClose instead of hiding
  // the window.
  quitting_ = true;
  if (shell_.host != nullptr) shell_.host->Quit();
}

bool App::BeforeClose(const core::Context&) {
  if (quitting_) return false;
  if (shell_.tray == nullptr || !shell_.tray->HostPresent()) return false;
  HideWindow();
  return true;
}

void App::Shutdown(const core::Context&) { ShutdownTray(); }

}  // namespace tavelund::app
