/*
 * Plays the panel over two private bus connections: `server` answers registrations on a thread
 * with its own main loop, and `client` makes blocking calls to the item. Start launches Serve and
 * waits until it reports success or failure. Registrations then reach OnMethod, which stores the
 * first item and wakes WaitForItem; the address that returns is what Menu, Click and Status take.
 * The mutex guards `item`, `started` and `start_error`, while the loop, context and server fields
 * are reset only when no serving thread runs.
 */
#include "platform/gtk/testing/fake_tray_host.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tavelund::platform::gtk::fakes {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// GDBus checks incoming calls against this description, so OnMethod can unpack its argument as one
// string without testing the type.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// Takes ownership of `error` and frees it; null gives the fallback text.
core::Error FromGError(GError* error) {
  core::Error result = core::Error::New(error != nullptr ? error->message : "unknown D-Bus error");
  if (error != nullptr) g_error_free(error);
  return result;
}

// Opens a connection of its own instead of the process's shared one, so closing it affects no
// other user and gives up the names it owns. Returns null with `error` set on failure.
GDBusConnection* NewPrivateSessionConnection(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (address == nullptr) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  return connection;
}

}  // namespace

// `context` and `loop` are created before the thread starts and released after it is joined, so
// Serve can use them without the lock.
struct FakeTrayHost::State {
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* server = nullptr;  // serves the watcher, on `thread`
  GDBusConnection* client = nullptr;  // the panel's calls, from the test's threads
  guint registration = 0;

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<TrayItemAddress> item;
  bool started = false;
  core::Error start_error;

  // Runs on the serving thread. A host registration is only acknowledged.
  static void OnMethod(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer self_data) {
    auto* self = static_cast<State*>(self_data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      // `service` borrows from `parameters`. From sender ":1.7", "/Item" gives {":1.7", "/Item"},
      // while "org.example.Item" gives {"org.example.Item", "/StatusNotifierItem"}.
      g_variant_get(parameters, "(&s)", &service);
      // Items register either their object path (then the sender is the bus name) or a name.
      TrayItemAddress address = service[0] == '/' ? TrayItemAddress{sender, service}
                                                  : TrayItemAddress{service, "/StatusNotifierItem"};
      {
        std::lock_guard lock(self->mutex);
        // The first item stays; later ones are announced on the bus but not recorded.
        if (!self->item) self->item = address;
        self->changed.notify_all();
      }
      // Bus name and path are joined without a separator, as in ":1.7/StatusNotifierItem".
      const std::string id = address.bus_name + address.object_path;
      g_dbus_connection_emit_signal(connection, nullptr, kWatcherPath, kWatcherName,
                                    "StatusNotifierItemRegistered",
                                    g_variant_new("(s)", id.c_str()), nullptr);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // The two fixed properties return early; what remains is the item list, which holds at most one
  // entry and is empty before any registration.
  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError**, gpointer self_data) {
    auto* self = static_cast<State*>(self_data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex);
    if (self->item) {
      const std::string id = self->item->bus_name + self->item->object_path;
      g_variant_builder_add(&items, "s", id.c_str());
    }
    return g_variant_builder_end(&items);
  }

  void Serve() {
    // GDBus delivers an object's calls to the context that was the thread's default at
    // registration. Pushing later would send them to a loop this thread does not run. The push
    // also makes this thread the owner of the context, which Stop relies on.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    server = NewPrivateSessionConnection(&error);
    if (server != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
      static const GDBusInterfaceVTable vtable = {
          &State::OnMethod, &State::OnGetProperty, nullptr, {}};
      registration = g_dbus_connection_register_object(server, kWatcherPath, node->interfaces[0],
                                                       &vtable, this, nullptr, &error);
      // The registration holds its own reference to the interface description.
      g_dbus_node_info_unref(node);
    }
    GVariant* reply = nullptr;
    // The object is registered before the name is requested, so whoever sees the name appear finds
    // the watcher in place.
    if (registration != 0) {
      reply = g_dbus_connection_call_sync(
          server, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kWatcherName, 4u /* do not queue */),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    }
    {
      std::lock_guard lock(mutex);
      // No connection, a failed registration and a failed call all end here with `error` set.
      if (reply == nullptr) {
        start_error = FromGError(error);
      } else {
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
        // 1 means this connection now owns the name. Because queueing was declined, a name held
        // elsewhere gives another code at once.
        if (outcome != 1) start_error = core::Error::New("the watcher name is already owned");
      }
      // Set on failure too, or Start would wait forever.
      started = true;
      changed.notify_all();
    }
    // After a failed start the loop is skipped and the thread cleans up and ends, but it still has
    // to be joined by Stop.
    if (!start_error) g_main_loop_run(loop);
    if (server != nullptr) {
      if (registration != 0) g_dbus_connection_unregister_object(server, registration);
      // Closing the connection releases the watcher name, so a later Start can own it again.
      g_dbus_connection_close_sync(server, nullptr, nullptr);
      g_object_unref(server);
    }
    g_main_context_pop_thread_default(context);
  }
};

FakeTrayHost::FakeTrayHost() : state_(std::make_unique<State>()) {}

// The client connection outlives restarts and is released only here.
FakeTrayHost::~FakeTrayHost() {
  Stop();
  if (state_->client != nullptr) g_object_unref(state_->client);
}

core::Error FakeTrayHost::Start() {
  // Ends a running panel first, so the fields below can be reset with no other thread using them.
  Stop();
  {
    // A restarted panel knows nothing of the items the previous one saw.
    std::lock_guard lock(state_->mutex);
    state_->item.reset();
    state_->started = false;
    state_->start_error = {};
  }
  state_->registration = 0;
  state_->server = nullptr;
  GError* error = nullptr;
  if (state_->client == nullptr) state_->client = NewPrivateSessionConnection(&error);
  if (state_->client == nullptr) return FromGError(error);
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  // The raw pointer stays valid because Stop joins the thread before state_ is destroyed.
  state_->thread = std::thread([state = state_.get()] { state->Serve(); });
  std::unique_lock lock(state_->mutex);
  // The predicate covers a notification sent before this wait began, as well as spurious wake-ups.
  state_->changed.wait(lock, [&] { return state_->started; });
  return state_->start_error;
}

// Does nothing when no thread was started or it was already joined, so repeated calls are fine.
void FakeTrayHost::Stop() {
  if (!state_->thread.joinable()) return;
  // Serve's thread owns the context from its push to its pop, so the quit is queued there instead
  // of running here. It therefore takes effect even when Stop comes before the loop has begun to
  // run.
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  // Serve uses the loop and context until it returns, so they are released only after the join.
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
  state_->loop = nullptr;
  state_->context = nullptr;
}

// Returns at once if an item is already recorded. The record survives Stop and is cleared by the
// next Start.
core::Result<TrayItemAddress> FakeTrayHost::WaitForItem(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_for(lock, timeout, [&] { return state_->item.has_value(); })) {
    return core::Error::New("no tray item registered");
  }
  return *state_->item;
}

namespace {

// Blocks for at most 5000 ms. A floating `parameters` is consumed by the call; null means failure
// with `error` set.
GVariant* CallSync(GDBusConnection* client, const TrayItemAddress& item, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const GVariantType* reply_type, GError** error) {
  return g_dbus_connection_call_sync(client, item.bus_name.c_str(), path, interface, method,
                                     parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                     error);
}

core::Result<std::string> ItemProperty(GDBusConnection* client, const TrayItemAddress& item,
                                       const char* property) {
  GError* error = nullptr;
  GVariant* reply = CallSync(
      client, item, item.object_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"), &error);
  if (reply == nullptr) return FromGError(error);
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // Copied before the variants that own the text are released. This also reads object paths, which
  // is the type of "Menu".
  std::string text = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

}  // namespace

core::Result<std::vector<TrayMenuItem>> FakeTrayHost::Menu(const TrayItemAddress& item) {
  core::Result<std::string> menu_path = ItemProperty(state_->client, item, "Menu");
  if (!menu_path) return menu_path.error();
  GError* error = nullptr;
  const gchar* no_properties[] = {nullptr};
  // Asks for parent 0, the root, to a depth of 1, so only its direct children come back. The empty
  // name list requests all properties.
  GVariant* reply = CallSync(state_->client, item, menu_path->c_str(), "com.canonical.dbusmenu",
                             "GetLayout", g_variant_new("(ii^as)", 0, 1, no_properties),
                             G_VARIANT_TYPE("(u(ia{sv}av))"), &error);
  if (reply == nullptr) return FromGError(error);

  std::vector<TrayMenuItem> entries;
  // The reply is (revision, (id, properties, children)): child 1 is the root's layout, and child 2
  // of that is the array of entries.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Array elements are variants, so each entry must be unboxed before it can be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    TrayMenuItem entry;
    GVariant* properties = nullptr;
    // `@` yields a new reference to the dictionary, released below; the null skips the entry's own
    // children.
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
    const gchar* text = nullptr;
    // `text` borrows from `properties`, so it is copied before the release. An entry without a
    // label keeps "", and one without a type is no separator.
    if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
    if (g_variant_lookup(properties, "type", "&s", &text))
      entry.separator = g_strcmp0(text, "separator") == 0;
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
    entries.push_back(std::move(entry));
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// Looks up the menu path afresh, then sends a "clicked" event with placeholder data and timestamp
// 0. It returns after the item has replied, or with an error.
core::Error FakeTrayHost::Click(const TrayItemAddress& item, int id) {
  core::Result<std::string> menu_path = ItemProperty(state_->client, item, "Menu");
  if (!menu_path) return menu_path.error();
  GError* error = nullptr;
  GVariant* reply =
      CallSync(state_->client, item, menu_path->c_str(), "com.canonical.dbusmenu", "Event",
               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, &error);
  if (reply == nullptr) return FromGError(error);
  g_variant_unref(reply);
  return {};
}

core::Result<std::string> FakeTrayHost::Status(const TrayItemAddress& item) {
  return ItemProperty(state_->client, item, "Status");
}

}  // namespace tavelund::platform::gtk::fakes
