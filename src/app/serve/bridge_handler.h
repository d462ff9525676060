// A bound call as serve mode's HTTP bridge answers it, apart from any socket. The request body
// is the message the window's script sends ({"method":"...","args":["...",...]}, read by
// ParseBridgeMessage); the answer is the reply the window's script reads (EncodeBridgeReply of
// AnswerBridgeCall), so both front ends speak one protocol.
#pragma once

#include <string>
#include <string_view>

#include "app/app.h"

namespace tavelund::app::serve {

struct BridgeResponse {
  int status = 200;  // 200 for every answered call, failed or not; 400 for an unreadable message
  std::string body;  // the encoded reply (application/json)
};

BridgeResponse HandleBridgeCall(const App& app, std::string_view body);

}  // namespace tavelund::app::serve
