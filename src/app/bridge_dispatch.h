// The three bound calls, as both front ends receive them: the window through `window.tavelund`
// and serve mode over its HTTP bridge carry the same message (platform/bridge_protocol.h).
#pragma once

#include "app/app.h"
#include "platform/bridge_protocol.h"

namespace tavelund::app {

// GetAppInfo → the AppInfo record; GetModules → the list of manifests; InvokeModule(moduleId,
// operation, payload) → the result text, or the error's message with the result that came with
// it. Any other method, or InvokeModule without its three arguments, gives an error reply.
// Never throws: an exception of a module becomes the internal-error reply (InternalErrorReply),
// so every call is answered.
platform::BridgeReply AnswerBridgeCall(const App& app, const platform::BridgeCall& call) noexcept;

}  // namespace tavelund::app
