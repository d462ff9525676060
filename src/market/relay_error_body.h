// The body of a refusal from the marketplace relay, declared once for both sides: the relay
// client reads it and the platform simulator writes it, so the two cannot drift apart.
//
// The relay answers {"success":false,"code":"<code>","error":{"code":"<code>","message":"…"}};
// older relays put the message (or the code) in `error` as a plain text. `error` is therefore
// kept as a JSON value and read in either shape.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::market {

struct RelayErrorBody {
  bool success = false;
  std::string code;
  json::Value error;  // {"code","message"}, or a text
};

constexpr auto JsonFields(std::type_identity<RelayErrorBody>) {
  return std::tuple{json::Field("success", &RelayErrorBody::success),
                    json::Field("code", &RelayErrorBody::code),
                    json::Field("error", &RelayErrorBody::error)};
}

// The body the relay sends for `code` with `message`, in its nested shape.
inline RelayErrorBody NewRelayErrorBody(std::string_view code, std::string_view message) {
  auto text = [](std::string_view s) {
    json::Value value;
    value.kind = json::Kind::kString;
    value.text = std::string(s);
    return value;
  };
  RelayErrorBody body{.success = false, .code = std::string(code), .error = {}};
  body.error.kind = json::Kind::kObject;
  body.error.members.push_back({"code", text(code)});
  body.error.members.push_back({"message", text(message)});
  return body;
}

}  // namespace tavelund::market
