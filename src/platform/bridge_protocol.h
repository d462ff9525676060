// What travels between the interface's `window.tavelund` object and the back end: a call names a
// method and carries text arguments; a reply is a value or an error (with the result that came
// with it, if any). Both cross as JSON texts, the same in the window (a script message) and in
// serve mode (the body of POST /__bridge/call and of its answer); the interface's two bridges
// (frontend/src/bridge/window-bridge.js and http-bridge.ts) read them alike.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tavelund::platform {

struct BridgeCall {
  std::string method;
  std::vector<std::string> args;
  // The window's per-launch secret (see bridge_token.h); serve mode carries its own in a header.
  std::string token;
};

// Failures of the bridge itself, before any module is asked; their names are their codes.
inline const core::Error ErrMalformedBridgeCall =
    core::Error::Sentinel("ErrMalformedBridgeCall", "브리지 호출 형식이 올바르지 않습니다");
inline const core::Error ErrUnknownBridgeMethod =
    core::Error::Sentinel("ErrUnknownBridgeMethod", "알 수 없는 브리지 호출입니다");
inline const core::Error ErrBridgeArguments =
    core::Error::Sentinel("ErrBridgeArguments", "브리지 호출의 인자 수가 맞지 않습니다");
inline const core::Error ErrBridgeNotAllowed =
    core::Error::Sentinel("ErrBridgeNotAllowed", "이 화면에서는 편집기 기능을 부를 수 없습니다");
inline const core::Error ErrBridgeInternal = core::Error::Sentinel("ErrBridgeInternal", "내부 오류가 발생했습니다");

struct BridgeReply {
  // A JSON text: the value the call's promise resolves with. Unused when `error` is set.
  std::string value_json;
  // Non-empty message: the promise rejects with an Error carrying it.
  std::optional<std::string> error;
  // The result that came with an error, handed to the interface as the Error's `result`.
  std::optional<std::string> result;
  // What the interface keys on: the name of the sentinel behind the error (core::CodeOf).
  std::string code;

  static BridgeReply Value(std::string json) { return {std::move(json), {}, {}, {}}; }
  // The error's message, and its code (core::CodeOf).
  static BridgeReply Failure(const core::Error& err, std::optional<std::string> result = {}) {
    return {"", err.message(), std::move(result), std::string(core::CodeOf(err))};
  }
};

// Answers one call; runs on a worker thread. Must not throw (AnswerBridgeCall never does).
using BridgeHandler = std::function<BridgeReply(const BridgeCall&)>;

// Reads a message of the form {"method": "...", "args": ["...", ...], "token": "..."} ("args" and
// "token" may be left out).
// Errors (Korean, shown to the teacher): a message that is not such an object.
core::Result<BridgeCall> ParseBridgeMessage(std::string_view message);

// The reply as the injected script reads it: {"ok":true,"value":...} or
// {"ok":false,"code":"Err...","message":"...","result":"..."} ("result" only when one came with
// the error).
std::string EncodeBridgeReply(const BridgeReply& reply);

// The reply for a method nobody answers, so that the interface's promise still settles.
BridgeReply UnknownMethodReply(std::string_view method);

// The reply for a call that failed unexpectedly (an exception): "내부 오류가 발생했습니다: WHAT",
// or "내부 오류가 발생했습니다." when nothing more is known.
BridgeReply InternalErrorReply(std::string_view what);

}  // namespace tavelund::platform
