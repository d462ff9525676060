/*
 * Runs the desktop shell for one App: lends it the window host, tray and browser opener, blocks in
 * the host's Run, then turns its error into an exit status.
 */
#include "app/window/window_program.h"

#include <iostream>

#include "app/window/window_setup.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_web_host.h"
#include "platform/gtk/xdg_browser_opener.h"

namespace tavelund::app {

int RunWindow(App& app) {
  platform::gtk::XdgBrowserOpener opener;
  platform::gtk::GtkWebHost host(MakeWindowOptions(), opener);
  platform::gtk::GtkTray tray;
  app.AttachShell({.host = &host,
                   .tray = &tray,
                   .opener = &opener,
                   .tray_icon_ico = PackedTrayIcon(),
                   .tray_icon_dir = TrayIconDir()});
  const core::Error error = host.Run(MakeWindowCallbacks(app));
  // The App was given pointers to locals, so both returns come after this call.
  app.DetachShell();
  if (error) {
    std::cerr << "타벨룬드 에디터 창을 열 수 없습니다: " << error.message() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace tavelund::app
