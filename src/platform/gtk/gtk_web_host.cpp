#include "platform/gtk/gtk_web_host.h"

#include <glib-unix.h>

#include <csignal>

#include "core/log.h"
#include "platform/gtk/app_scheme.h"
#include "platform/gtk/ui_thread.h"
#include "platform/navigation_policy.h"

namespace tavelund::platform::gtk {

GtkWebHost::GtkWebHost(WebHostOptions options, BrowserOpener& opener)
    : options_(std::move(options)), opener_(opener) {}

GtkWebHost::~GtkWebHost() {
  DispatchQueuedWork();
  bridge_.reset();
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

core::Error GtkWebHost::Run(WebHostCallbacks callbacks) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return core::Error::New(
        "화면(디스플레이)을 열 수 없습니다. DISPLAY 또는 WAYLAND_DISPLAY가 설정되어 있는지 확인해 "
        "주세요");
  }
  callbacks_ = std::move(callbacks);
  auto [context, cancel] = core::WithCancel(core::Context::Background());
  context_ = context;

  BuildWindow();
  gtk_widget_show_all(window_);
  // The web process starts loading while start-up runs; nothing the page sends is handled before
  // start-up returns, since messages arrive through the loop.
  webkit_web_view_load_uri(web_view_, std::string(kInterfaceStartUrl).c_str());
  if (callbacks_.startup) callbacks_.startup(context_);

  // Ctrl+C in a terminal or a session's end: leave the same orderly way as 종료, so the tray
  // icon is withdrawn, but without asking before-close.
  const guint signal_sources[] = {
      g_unix_signal_add(SIGINT, &GtkWebHost::OnTerminationSignal, this),
      g_unix_signal_add(SIGTERM, &GtkWebHost::OnTerminationSignal, this)};
  running_ = true;
  gtk_main();
  for (guint source : signal_sources) g_source_remove(source);
  running_ = false;

  if (callbacks_.shutdown) callbacks_.shutdown(context_);
  cancel();
  DispatchQueuedWork();
  return {};
}

void GtkWebHost::DispatchQueuedWork() {
  // Work queued for the loop after it ended (a late Show, a call's reply) would otherwise run in
  // a later loop, after this window is gone. Bounded: the web view keeps timers of its own.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

void GtkWebHost::BuildWindow() {
  // The interface is designed in light colours; a dark desktop theme must not leak into it.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               options_.light_theme ? FALSE : TRUE, nullptr);

  const std::string data_dir = options_.data_dir.string();
  const std::string cache_dir = (options_.data_dir / "Cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One local page that never browses: page and resource caches only cost memory.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  RegisterAppScheme(web_context_, options_.assets, options_.content_security_policy);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bridge_ = std::make_unique<ScriptBridge>(
      content, callbacks_.bridge,
      [this](std::string_view method) { return HandleShellCall(method); });
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                           "user-content-manager", content, nullptr));
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  GdkGeometry limits{};
  limits.min_width = options_.min_width;
  limits.min_height = options_.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_decorated(GTK_WINDOW(window_), options_.frameless ? FALSE : TRUE);

  if (options_.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
      gtk_widget_set_visual(window_, rgba);
    }
    gtk_widget_set_app_paintable(window_, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view_, &clear);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebHost::OnDeleteEvent), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&GtkWebHost::OnDecidePolicy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(&GtkWebHost::OnLoadChanged), this);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(&GtkWebHost::OnButtonPress), this);
  g_signal_connect(web_view_, "web-process-terminated",
                   G_CALLBACK(&GtkWebHost::OnWebProcessTerminated), nullptr);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
}

void GtkWebHost::Show() {
  RunOnUiThread([this] {
    if (window_ == nullptr) return;
    gtk_widget_show(window_);
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void GtkWebHost::Hide() {
  RunOnUiThread([this] {
    if (window_ != nullptr) gtk_widget_hide(window_);
  });
}

void GtkWebHost::Quit() {
  RunOnUiThread([this] { HandleCloseRequest(); });
}

void GtkWebHost::RequestClose() { HandleCloseRequest(); }

bool GtkWebHost::visible() const { return window_ != nullptr && gtk_widget_get_visible(window_); }

void GtkWebHost::HandleCloseRequest() {
  if (!running_) return;
  if (callbacks_.before_close && callbacks_.before_close(context_)) return;
  gtk_widget_hide(window_);
  running_ = false;
  gtk_main_quit();
}

bool GtkWebHost::HandleShellCall(std::string_view method) {
  GtkWindow* window = GTK_WINDOW(window_);
  if (method == "Shell.Minimise") {
    gtk_window_iconify(window);
  } else if (method == "Shell.ToggleMaximise") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
  } else if (method == "Shell.Close") {
    // Queued: the reply to this call must still reach the page before the window may go away.
    RunOnUiThread([this] { HandleCloseRequest(); });
  } else if (method == "Shell.StartDrag") {
    if (last_press_.button != 0) {
      gtk_window_begin_move_drag(window, static_cast<gint>(last_press_.button),
                                 static_cast<gint>(last_press_.x_root),
                                 static_cast<gint>(last_press_.y_root), last_press_.time);
    }
  } else {
    return false;
  }
  return true;
}

void GtkWebHost::CallPageFunction(const std::string& body,
                                  std::function<void(core::Result<std::string>)> done) {
  using Done = std::function<void(core::Result<std::string>)>;
  webkit_web_view_call_async_javascript_function(
      web_view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> finish(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, &error);
        if (value == nullptr) {
          std::string message = error != nullptr ? error->message : "unknown error";
          if (error != nullptr) g_error_free(error);
          (*finish)(core::Error::New(message));
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(std::move(text));
      },
      new Done(std::move(done)));
}

gboolean GtkWebHost::OnTerminationSignal(gpointer self_data) {
  auto* self = static_cast<GtkWebHost*>(self_data);
  if (self->running_) {
    self->running_ = false;
    gtk_main_quit();
  }
  return G_SOURCE_CONTINUE;
}

gboolean GtkWebHost::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebHost*>(self)->HandleCloseRequest();
  return TRUE;  // the window is hidden or the loop ends; GTK must not destroy it under us
}

gboolean GtkWebHost::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self_data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<GtkWebHost*>(self_data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  switch (DecideNavigation(uri != nullptr ? uri : "", new_window)) {
    case NavigationDecision::kAllow:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationDecision::kOpenInBrowser:
      webkit_policy_decision_ignore(decision);
      // Only what the teacher clicked leaves for the browser; a frame or script loading a web
      // address on its own must not pop up browser windows.
      if (new_window || webkit_navigation_action_is_user_gesture(action)) {
        if (core::Error error = self->opener_.Open(uri)) {
          core::Logf("cannot open {} in the browser: {}", uri, error.message());
        }
      }
      return TRUE;
    case NavigationDecision::kRefuse:
      webkit_policy_decision_ignore(decision);
      core::Logf("navigation refused: {}", uri != nullptr ? uri : "");
      return TRUE;
  }
  return FALSE;
}

void GtkWebHost::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self_data) {
  auto* self = static_cast<GtkWebHost*>(self_data);
  if (event == WEBKIT_LOAD_FINISHED && self->on_loaded_) self->on_loaded_();
}

gboolean GtkWebHost::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self_data) {
  auto* self = static_cast<GtkWebHost*>(self_data);
  self->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  return FALSE;  // the page still gets the click
}

void GtkWebHost::OnWebProcessTerminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Without its web process the window would stay blank for good; start the interface again.
  core::Logf("web process ended (reason {}); reloading the interface", static_cast<int>(reason));
  webkit_web_view_load_uri(view, std::string(kInterfaceStartUrl).c_str());
}

}  // namespace tavelund::platform::gtk
