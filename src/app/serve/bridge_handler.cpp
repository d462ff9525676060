/*
 * Parses the request body, runs the call and encodes the reply; a parse failure uses the same
 * reply format, so the client decodes both statuses alike.
 */
#include "app/serve/bridge_handler.h"

#include "app/bridge_dispatch.h"
#include "platform/bridge_protocol.h"

namespace tavelund::app::serve {

BridgeResponse HandleBridgeCall(const App& app, std::string_view body) {
  core::Result<platform::BridgeCall> call = platform::ParseBridgeMessage(body);
  if (!call) {
    return {400, platform::EncodeBridgeReply(platform::BridgeReply::Failure(call.error()))};
  }
  return {200, platform::EncodeBridgeReply(AnswerBridgeCall(app, *call))};
}

}  // namespace tavelund::app::serve
