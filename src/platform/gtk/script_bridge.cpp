/*
 * Each message becomes a heap-allocated PendingCall that moves through three static callbacks.
 * OnMessage creates it and checks the token, then either settles it at once or pushes it to the
 * pool; RunOnWorker gets the answer and queues Settle, which replies and frees it. Nothing else
 * owns a PendingCall, so every path must end in exactly one Settle.
 */
#include "platform/gtk/script_bridge.h"

#include <string>

#include "platform/bridge_token.h"
#include "platform/gtk/bridge_script.h"
#include "platform/gtk/ui_thread.h"

namespace tavelund::platform::gtk {

namespace {
// Bound calls may wait on the network or a build; enough workers that a slow one does not hold
// up the quick ones behind it.
constexpr int kMaxWorkers = 8;
}  // namespace

// Holds no pointer to the bridge, so a queued reply can be settled after the bridge is gone.
struct ScriptBridge::PendingCall {
  BridgeCall call;
  WebKitScriptMessageReply* reply;  // owned reference
  JSCContext* js_context;           // owned reference; replies are values of this context
};

ScriptBridge::ScriptBridge(WebKitUserContentManager* manager, BridgeHandler handler,
                           ShellCallHandler shell)
    : manager_(manager), handler_(std::move(handler)), shell_(std::move(shell)) {
  g_object_ref(manager_);
  if (core::Result<std::string> token = NewBridgeToken()) token_ = std::move(*token);
  // `this` reaches RunOnWorker as its second argument; the first is the pushed PendingCall.
  workers_ = g_thread_pool_new(&ScriptBridge::RunOnWorker, this, kMaxWorkers, FALSE, nullptr);

  const std::string signal =
      std::string("script-message-with-reply-received::") + std::string(kBridgeHandlerName);
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening.
  signal_id_ =
      g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&ScriptBridge::OnMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_, std::string(kBridgeHandlerName).c_str(), nullptr);

  WebKitUserScript* script = webkit_user_script_new(
      WithBridgeToken(BridgeScript(), token_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(script);
}

ScriptBridge::~ScriptBridge() {
  // Must come first: a message arriving later would be pushed to a pool that is being freed.
  g_signal_handler_disconnect(manager_, signal_id_);
  webkit_user_content_manager_unregister_script_message_handler(
      manager_, std::string(kBridgeHandlerName).c_str());
  // Waits for running calls: they use handler_, which dies with this object.
  g_thread_pool_free(workers_, FALSE, TRUE);
  g_object_unref(manager_);
}

gboolean ScriptBridge::OnMessage(WebKitUserContentManager*, JSCValue* message,
                                 WebKitScriptMessageReply* reply, gpointer self_data) {
  auto* self = static_cast<ScriptBridge*>(self_data);
  // The extra references keep the reply and its context alive after this callback returns, since a
  // worker's answer comes later.
  auto* pending = new PendingCall{{},
                                  webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};

  // Read into plain strings here: JavaScript values belong to this thread.
  core::Result<BridgeCall> call =
      core::Errorf("{}: 문자열이 아닙니다", ErrMalformedBridgeCall);
  // A message of another type leaves the error preset above in `call`.
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    call = ParseBridgeMessage(text);
    g_free(text);
  }
  if (!call) {
    Settle(pending, BridgeReply::Failure(call.error()));
    return TRUE;
  }
  // The empty test matters: without it a message with an empty token could be compared with an
  // empty token_.
  if (self->token_.empty() || !SameBridgeToken(call->token, self->token_)) {
    Settle(pending, BridgeReply::Failure(ErrBridgeNotAllowed));
    return TRUE;
  }
  pending->call = std::move(*call);

  // Answered here without a worker. A missing shell_ or a name it does not know gives the
  // unknown-method reply.
  if (pending->call.method.starts_with("Shell.")) {
    const bool known = self->shell_ && self->shell_(pending->call.method);
    Settle(pending, known ? BridgeReply::Value("null") : UnknownMethodReply(pending->call.method));
    return TRUE;
  }
  g_thread_pool_push(self->workers_, pending, nullptr);
  return TRUE;
}

void ScriptBridge::RunOnWorker(gpointer pending_data, gpointer self_data) {
  auto* self = static_cast<ScriptBridge*>(self_data);
  auto* pending = static_cast<PendingCall*>(pending_data);
  // The handler answers every call, exceptions included (BridgeHandler).
  BridgeReply answer =
      self->handler_ ? self->handler_(pending->call) : UnknownMethodReply(pending->call.method);
  // Captures `pending` and the answer but not `self`: the destructor waits for workers, not for
  // tasks already queued here.
  RunOnUiThread([pending, answer = std::move(answer)] { Settle(pending, answer); });
}

// Takes ownership of `pending`. Failures also go back as an encoded string value, not as a WebKit
// error.
void ScriptBridge::Settle(PendingCall* pending, const BridgeReply& answer) {
  const std::string text = EncodeBridgeReply(answer);
  JSCValue* value = jsc_value_new_string(pending->js_context, text.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js_context);
  delete pending;
}

}  // namespace tavelund::platform::gtk
