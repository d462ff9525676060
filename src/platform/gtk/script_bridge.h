// The back end's end of `window.tavelund`: messages from the page are read on the GTK thread,
// answered on worker threads and settled back on the GTK thread. Every message is answered.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/bridge_protocol.h"

namespace tavelund::platform::gtk {

// Window calls of the interface's own title bar ("Shell.Minimise", ...). Runs on the GTK thread;
// false for a name it does not know.
using ShellCallHandler = std::function<bool(std::string_view method)>;

class ScriptBridge {
 public:
  // Registers the message handler and the page script on `manager`. `handler` answers the bound
  // calls on worker threads; `shell` answers window calls on the GTK thread. Only messages that
  // carry this launch's secret, which the page script alone holds, are answered; any other frame
  // that reaches the handler (a project's preview) is refused.
  ScriptBridge(WebKitUserContentManager* manager, BridgeHandler handler, ShellCallHandler shell);
  // Waits for calls still running on workers; their replies are dropped if the loop has ended.
  ~ScriptBridge();

  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

 private:
  struct PendingCall;
  static gboolean OnMessage(WebKitUserContentManager* manager, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);
  static void RunOnWorker(gpointer pending, gpointer self);
  static void Settle(PendingCall* pending, const BridgeReply& answer);

  WebKitUserContentManager* manager_;
  BridgeHandler handler_;
  ShellCallHandler shell_;
  std::string token_;  // empty when no secret could be made: then every call is refused
  GThreadPool* workers_ = nullptr;
  gulong signal_id_ = 0;
};

}  // namespace tavelund::platform::gtk
