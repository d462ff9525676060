#include "platform/gtk/gtk_tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <chrono>

#include "core/log.h"
#include "platform/gtk/ui_thread.h"

namespace tavelund::platform::gtk {

namespace {
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr std::chrono::seconds kPanelWait{30};
// The name the packages give the logo in the hicolor icon theme.
constexpr const char* kThemeIconName = "tavelund-editor";
}  // namespace

GtkTray::GtkTray(std::string id) : id_(std::move(id)) {}

GtkTray::~GtkTray() {
  if (indicator_ != nullptr) g_object_unref(indicator_);
  if (bus_ != nullptr) g_object_unref(bus_);
}

core::Error GtkTray::Run(const std::filesystem::path& icon_png,
                         std::function<void(TrayCommand)> on_command) {
  std::unique_lock lock(mutex_);
  if (shut_down_) return {};
  on_command_ = std::move(on_command);
  RunOnUiThread([this, icon_png] { Create(icon_png); });
  // Early in a session the panel may come up after the editor; the indicator registers once it
  // does. Say so when, after a while, there is still none to show the icon.
  if (!changed_.wait_for(lock, kPanelWait, [&] { return shut_down_; })) {
    lock.unlock();
    const bool present = HostPresent();
    lock.lock();
    if (!present && !shut_down_) core::Logf("트레이 아이콘 등록 실패 (시간 초과)");
  }
  changed_.wait(lock, [&] { return shut_down_; });
  return {};
}

void GtkTray::Create(const std::filesystem::path& icon_png) {
  {
    std::lock_guard lock(mutex_);
    if (shut_down_ || created_) return;
    created_ = true;
    ui_thread_ = std::this_thread::get_id();
  }
  // libayatana-appindicator races its own session-bus connection against its watch of the
  // panel's name; when the watch wins it never registers the icon. With the process's bus
  // connection already open its connection arrives first (the watch still needs a round trip).
  if (bus_ == nullptr) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);

  // Installed, the logo is in the icon theme under the program's name, and panels find it by
  // that name like any other application's icon (at the size and scale they need). Otherwise a
  // theme path plus a bare name is what every panel understands; absolute icon paths are not.
  const bool themed = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kThemeIconName);
  const std::string icon_name =
      themed ? kThemeIconName : (icon_png.empty() ? "" : icon_png.stem().string());
  indicator_ =
      app_indicator_new(id_.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!themed && !icon_png.empty()) {
    app_indicator_set_icon_theme_path(indicator_, icon_png.parent_path().c_str());
  }
  const std::string tooltip(kTrayTooltip);
  app_indicator_set_title(indicator_, tooltip.c_str());

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* open_item = nullptr;
  for (const TrayMenuEntry& entry : kTrayMenu) {
    GtkWidget* item = nullptr;
    if (entry.id == 0) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(std::string(entry.label).c_str());
      g_object_set_data(G_OBJECT(item), "tavelund-command", GINT_TO_POINTER(entry.id));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* clicked, gpointer self) {
                         const int id = GPOINTER_TO_INT(
                             g_object_get_data(G_OBJECT(clicked), "tavelund-command"));
                         auto* tray = static_cast<GtkTray*>(self);
                         if (tray->on_command_) tray->on_command_(static_cast<TrayCommand>(id));
                       }),
                       this);
      if (entry.id == static_cast<int>(TrayCommand::kOpenEditor)) open_item = item;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // Panels that tell a plain click from a menu click bring the window back on the plain click.
  app_indicator_set_secondary_activate_target(indicator_, open_item);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
}

void GtkTray::Shutdown() {
  bool inline_removal = false;
  {
    std::lock_guard lock(mutex_);
    if (shut_down_) return;
    shut_down_ = true;
    inline_removal = created_ && ui_thread_ == std::this_thread::get_id();
    changed_.notify_all();
  }
  if (inline_removal) {
    Remove();
  } else {
    RunOnUiThread([this] { Remove(); });
  }
}

void GtkTray::Remove() {
  if (indicator_ == nullptr) return;
  // Passive first: panels drop the icon on that signal, before the item object goes away.
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
  // The process may exit right after shutdown; the withdrawal must be on the bus by then.
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
}

bool GtkTray::HostPresent() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) return false;
  gboolean has_owner = FALSE;
  g_variant_get(reply, "(b)", &has_owner);
  g_variant_unref(reply);
  return has_owner;
}

}  // namespace tavelund::platform::gtk
