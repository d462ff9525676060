// The three bound calls as the interface makes them through `window.tavelund`.
#pragma once

#include "app/app.h"
#include "platform/bridge_protocol.h"

namespace tavelund::app {

// GetAppInfo → the AppInfo record; GetModules → the list of manifests; InvokeModule(moduleId,
// operation, payload) → the result text, or the error's message with the result that came with
// it. Any other method, or InvokeModule without its three arguments, gives an error reply.
platform::BridgeReply AnswerBridgeCall(const App& app, const platform::BridgeCall& call);

}  // namespace tavelund::app
