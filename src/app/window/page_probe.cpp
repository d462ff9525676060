/*
 * Opens the real window, runs a script in the loaded page and returns its settled value. Run
 * blocks the calling thread; the load callback starts the script, the script's callback starts the
 * waiter thread, and that thread quits the App, which ends Run.
 */
#include "app/window/page_probe.h"

#include <chrono>
#include <future>
#include <thread>

#include "app/window/window_setup.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_web_host.h"
#include "platform/gtk/ui_thread.h"

namespace tavelund::app {

namespace {
class NoBrowser final : public platform::BrowserOpener {
 public:
  core::Error Open(std::string_view) override { return {}; }
};
}  // namespace

core::Result<std::string> RunPageProbe(App& app, const std::string& body,
                                       std::function<void(const std::string&)> after_result) {
  NoBrowser opener;
  platform::gtk::GtkWebHost host(MakeWindowOptions(), opener);
  platform::gtk::GtkTray tray("tavelund-editor-probe");
  app.AttachShell({.host = &host,
                   .tray = &tray,
                   .opener = &opener,
                   .tray_icon_ico = PackedTrayIcon(),
                   .tray_icon_dir = TrayIconDir()});

  core::Result<std::string> outcome = core::Error::New("the interface never finished loading");
  std::thread waiter;
  bool first_load = true;
  host.SetOnLoaded([&] {
    // Only the first load counts: a second would assign to a waiter that is still joinable, which
    // terminates the program.
    if (!std::exchange(first_load, false)) return;
    host.CallPageFunction(body, [&](core::Result<std::string> value) {
      outcome = std::move(value);
      waiter = std::thread([&] {
        if (outcome && after_result) after_result(*outcome);
        app.QuitFromTray();
      });
    });
  });
  const core::Error error = host.Run(MakeWindowCallbacks(app));
  // The waiter uses outcome and app by reference, so it must end before either is used below.
  if (waiter.joinable()) waiter.join();
  app.DetachShell();
  if (error) return error;
  return outcome;
}

}  // namespace tavelund::app
