// The application window on the Linux desktop: a GTK window holding a WebKit web view that shows
// the packed interface, with the `window.tavelund` bridge.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "platform/browser_opener.h"
#include "platform/gtk/script_bridge.h"
#include "platform/web_host.h"

namespace tavelund::platform::gtk {

class GtkWebHost final : public WebHost {
 public:
  // `opener` receives the web links the teacher follows in the interface; it must outlive Run.
  GtkWebHost(WebHostOptions options, BrowserOpener& opener);
  ~GtkWebHost() override;

  // Starts GTK, opens the window on the interface and runs until a close is let through (or
  // Quit). Calls `callbacks` as their comments in web_host.h say. Error when GTK cannot start
  // (no display); the callbacks are not called then.
  core::Error Run(WebHostCallbacks callbacks);

  void Show() override;
  void Hide() override;
  void Quit() override;

  // For tests and benchmarks; GTK thread only.
  // Calls `on_loaded` each time a page has finished loading.
  void SetOnLoaded(std::function<void()> on_loaded) { on_loaded_ = std::move(on_loaded); }
  // Runs `body` as the body of an async function in the page and hands its settled value, as
  // JSON text, to `done` (an error with the exception's text when it throws).
  void CallPageFunction(const std::string& body,
                        std::function<void(core::Result<std::string>)> done);
  // Asks the window to close, as its close button does.
  void RequestClose();
  bool visible() const;

 private:
  void BuildWindow();
  void DispatchQueuedWork();
  // Runs before-close; ends the loop unless it keeps the window open.
  void HandleCloseRequest();
  bool HandleShellCall(std::string_view method);

  static gboolean OnTerminationSignal(gpointer self);
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer);

  WebHostOptions options_;
  BrowserOpener& opener_;
  WebHostCallbacks callbacks_;
  core::Context context_ = core::Context::Background();
  std::function<void()> on_loaded_;

  GtkWidget* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<ScriptBridge> bridge_;
  bool running_ = false;

  // Where the last mouse press on the page was, for a title-bar drag the page asks for next.
  struct Press {
    guint button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
};

}  // namespace tavelund::platform::gtk
