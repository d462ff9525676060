// The tray icon on the Linux desktop: an Ayatana AppIndicator (a StatusNotifierItem, which the
// panels of current desktops show) with the editor's menu.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/tray.h"

typedef struct _AppIndicator AppIndicator;
typedef struct _GDBusConnection GDBusConnection;

namespace tavelund::platform::gtk {

class GtkTray final : public Tray {
 public:
  // `id` names the item on the session bus; one per running editor.
  explicit GtkTray(std::string id = "tavelund-editor");
  ~GtkTray() override;

  // The indicator itself lives on the GTK thread (its menu is a GTK menu); the calling thread
  // only waits here, as the tray's own thread, until Shutdown.
  core::Error Run(const std::filesystem::path& icon_png,
                  std::function<void(TrayCommand)> on_command) override;
  // On the GTK thread, also after its loop has ended, the icon is withdrawn at once.
  void Shutdown() override;
  // Whether org.kde.StatusNotifierWatcher has an owner on the session bus.
  bool HostPresent() override;

 private:
  void Create(const std::filesystem::path& icon_png);
  void Remove();

  const std::string id_;
  std::function<void(TrayCommand)> on_command_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool shut_down_ = false;
  bool created_ = false;
  std::thread::id ui_thread_;

  // GTK thread only.
  AppIndicator* indicator_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace tavelund::platform::gtk
