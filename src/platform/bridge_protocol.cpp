/*
 * Turns the JSON text of a call into a BridgeCall and a BridgeReply back into JSON text. Parsing
 * stops at the first member of the wrong kind, and every such failure wraps
 * ErrMalformedBridgeCall. The two reply builders wrap sentinels of their own, from which Failure
 * takes the code the interface keys on.
 */
#include "platform/bridge_protocol.h"

#include <fmt/format.h>

#include "core/json_value.h"
#include "core/json_writer.h"

namespace tavelund::platform {

namespace {
core::Error Malformed(std::string_view why) { return core::Errorf("{}: {}", ErrMalformedBridgeCall, why); }
}  // namespace

core::Result<BridgeCall> ParseBridgeMessage(std::string_view message) {
  core::Result<json::Value> parsed = json::Parse(message);
  if (!parsed) return Malformed(parsed.error().message());
  if (parsed->kind != json::Kind::kObject) return Malformed("객체가 아닙니다");

  BridgeCall call;
  bool has_method = false;
  // Members with other keys are skipped, not refused.
  for (const json::Member& member : parsed->members) {
    if (member.key == "method") {
      if (member.value.kind != json::Kind::kString) return Malformed("method가 문자열이 아닙니다");
      call.method = member.value.text;
      has_method = true;
    } else if (member.key == "args") {
      if (member.value.kind != json::Kind::kArray) return Malformed("args가 배열이 아닙니다");
      for (const json::Value& arg : member.value.items) {
        if (arg.kind != json::Kind::kString) return Malformed("args에 문자열이 아닌 값이 있습니다");
        call.args.push_back(arg.text);
      }
    } else if (member.key == "token") {
      if (member.value.kind != json::Kind::kString) return Malformed("token이 문자열이 아닙니다");
      call.token = member.value.text;
    }
  }
  // The flag records that the key was there, so an empty method name passes here and is left to
  // whoever answers the call.
  if (!has_method) return Malformed("method가 없습니다");
  return call;
}

std::string EncodeBridgeReply(const BridgeReply& reply) {
  std::string out;
  if (!reply.error) {
    // 24 covers the 20 characters around the value plus "null" for an empty one.
    out.reserve(reply.value_json.size() + 24);
    out += R"({"ok":true,"value":)";
    // The value goes in unescaped, so it must already be a complete JSON text; the strings below
    // are quoted instead.
    out += reply.value_json.empty() ? "null" : reply.value_json;
    out += '}';
    return out;
  }
  out += R"({"ok":false,"code":)";
  json::AppendQuoted(out, reply.code.empty() ? core::kUnclassifiedCode : std::string_view(reply.code));
  out += R"(,"message":)";
  json::AppendQuoted(out, *reply.error);
  if (reply.result) {
    out += R"(,"result":)";
    json::AppendQuoted(out, *reply.result);
  }
  out += '}';
  return out;
}

BridgeReply UnknownMethodReply(std::string_view method) {
  return BridgeReply::Failure(core::Errorf("{}: {}", ErrUnknownBridgeMethod, method));
}

BridgeReply InternalErrorReply(std::string_view what) {
  if (what.empty()) return BridgeReply::Failure(core::Errorf("{}.", ErrBridgeInternal));
  return BridgeReply::Failure(core::Errorf("{}: {}", ErrBridgeInternal, what));
}

}  // namespace tavelund::platform
