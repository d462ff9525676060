// Strict decoding of a module's request body into its request record.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "core/strings.h"

namespace tavelund::kernel {

namespace detail {
// Wraps a reader error in ErrInvalidPayload with the Korean reason the interface shows.
core::Error InvalidPayload(const core::Error& decode_error);
// ErrInvalidPayload for content after the first value, or success when only white space follows.
core::Error CheckNothingFollows(std::string_view payload, std::size_t end);
}  // namespace detail

// Fills `target` from the JSON `payload`. A blank payload or "{}" (white space around allowed)
// leaves `target` as the caller prepared it. Unknown keys at any depth, a value of the wrong
// type, malformed or truncated JSON and content after the first value are refused with
// ErrInvalidPayload wrapped around a Korean reason.
template <typename T>
core::Error DecodePayload(std::string_view payload, T& target) {
  payload = core::TrimSpace(payload);
  if (payload.empty() || payload == "{}") return {};
  core::Result<json::ParsedValue> parsed = json::ParseFirst(payload);
  if (!parsed) return detail::InvalidPayload(parsed.error());
  if (core::Error err = json::Bind(parsed->value, payload, target, json::UnknownKeys::kReject)) {
    return detail::InvalidPayload(err);
  }
  return detail::CheckNothingFollows(payload, parsed->end);
}

}  // namespace tavelund::kernel
