// A non-2xx reply of the marketplace relay: its status, the machine code it named, and the
// teacher-facing message built from both.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tavelund::market {

// The typed detail of a relay status error, found through any wrapping with core::As.
struct RelayStatus {
  int status = 0;
  std::string code;  // "" when the reply named none matching the code pattern
};

// The teacher-facing text of a relay error code, or nothing when the code is not one of the
// eleven the relay is known to send.
std::optional<std::string_view> RelayCodeText(std::string_view code);

// The code a relay error body (RelayErrorBody, nested or flat) names: of its top-level `code`,
// the nested `error.code` and a text `error`, the first that matches ^[a-z][a-z0-9_]{1,63}$; ""
// when the body is no JSON object or names none.
std::string RelayErrorCode(std::string_view body);

// "마켓 요청 실패 (<status>)" followed by ": " and the code's text when the code is known, else by
// the status's own explanation (401, 413, 503, 500 and above); bare for other statuses.
std::string RelayStatusMessage(int status, std::string_view code);

// The error for a reply with `status` and `body`, carrying RelayStatus.
core::Error NewRelayStatusError(int status, std::string_view body);

// The relay status of `err` when it is (or wraps) one, else nullptr.
inline const RelayStatus* AsRelayStatus(const core::Error& err) {
  return core::As<RelayStatus>(err);
}

}  // namespace tavelund::market
