// The bound application object: the whole back-end surface the interface can reach.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_info.h"
#include "core/context.h"
#include "core/result.h"
#include "kernel/manifest.h"
#include "kernel/registry.h"
#include "platform/browser_opener.h"
#include "platform/tray.h"
#include "platform/web_host.h"

namespace tavelund::app {

// The desktop pieces the window front end lends the application. Any of them may be missing
// (the command-line front ends have none); what needs a missing piece is skipped.
struct Shell {
  platform::WebHost* host = nullptr;
  platform::Tray* tray = nullptr;
  platform::BrowserOpener* opener = nullptr;
  // The ICO file the tray icon is made from, and the folder its chosen frame is written to.
  std::span<const unsigned char> tray_icon_ico;
  std::filesystem::path tray_icon_dir;
};

class App {
 public:
  explicit App(kernel::ModuleRegistry& registry = kernel::DefaultRegistry()) : registry_(registry) {}
  ~App();

  // The same constant record on every call.
  AppInfo GetAppInfo() const { return AppInfo{}; }
  // The registry's listing: by order, then id.
  std::vector<kernel::ModuleManifest> GetModules() const { return registry_.List(); }
  // Forwards to the kernel with the start-up context, or a background context before start-up.
  // Result and error come back unchanged.
  core::Partial<std::string> InvokeModule(std::string_view module_id, std::string_view operation,
                                          std::string_view payload) const;

  // Lends the window's pieces to the application; call before the window starts.
  void AttachShell(Shell shell);
  // Withdraws them again once the window has ended: waits for the tray thread to finish.
  void DetachShell();

  // The shell's start-up callback: keeps `ctx` for later calls, installs the process-wide browser
  // opener, starts the tray on a thread of its own (without waiting for it) and initialises every
  // module, logging "모듈 초기화 실패: <id>: <error>" for each failure.
  void Startup(const core::Context& ctx);

  // The shell's before-close callback. True (keep the window; it is hidden instead) unless a quit
  // was chosen in the tray menu or no panel can show the tray icon: without one the hidden window
  // could never be brought back, so the close goes through.
  bool BeforeClose(const core::Context& ctx);
  // The shell's shutdown callback: removes the tray icon.
  void Shutdown(const core::Context& ctx);

  // Runs the tray on the calling thread until it is shut down; returns at once when a tray is
  // already running or none is attached. Logs "트레이 아이콘 생성 실패: <error>" when the icon
  // cannot be made (the tray then runs without one) and "트레이 윈도우 생성 실패: <error>" when
  // the tray cannot be set up.
  void StartTray();
  // Asks the tray to remove its icon and end; does not wait.
  void ShutdownTray();
  // Shell calls of the tray menu: show and restore; hide; set `quitting` and close for good.
  void ShowWindow();
  void HideWindow();
  void QuitFromTray();

  // The context given at start-up, or a background context before it.
  core::Context context() const;

  std::atomic<bool>& tray_running() { return tray_running_; }
  std::atomic<bool>& quitting() { return quitting_; }

 private:
  void OnTrayCommand(platform::TrayCommand command);

  kernel::ModuleRegistry& registry_;
  Shell shell_;
  std::thread tray_thread_;
  // Written once at start-up while bridge threads may already read it.
  std::atomic<std::shared_ptr<const core::Context>> ctx_;
  std::atomic<bool> tray_running_{false};
  std::atomic<bool> quitting_{false};
};

}  // namespace tavelund::app
