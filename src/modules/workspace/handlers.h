// Small helpers every workspace handler uses: strict decoding and JSON answers.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "kernel/payload.h"

namespace tavelund::modules::workspace::handlers {

inline constexpr std::string_view kOk = R"({"ok":true})";

template <typename Request>
core::Result<Request> Decode(std::string_view payload) {
  Request request;
  TRY(kernel::DecodePayload(payload, request));
  return request;
}

// The value as JSON, or the failure with no result text.
template <typename T>
core::Partial<std::string> Reply(const core::Result<T>& result) {
  if (!result) return {"", result.error()};
  return {json::Write(*result), {}};
}

inline core::Partial<std::string> ReplyOk(const core::Error& err) {
  if (err) return {"", err};
  return {std::string(kOk), {}};
}

}  // namespace tavelund::modules::workspace::handlers
