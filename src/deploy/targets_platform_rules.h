// The pieces of the platform deploy that are rules rather than traffic: which token is used, the
// deploy address, and how the platform's reply reads as an outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "core/result.h"

namespace tavelund::deploy {

// `device_token` trimmed, or the linked token when that is empty; ErrInvalidDeviceToken unless
// the token passes IsDeviceToken.
core::Result<std::string> ResolvePlatformToken(std::string_view device_token);

// "<origin>/api/launcher/apps/<id>/deploy?workspace=<slug as a query value>", after the address
// without its query passed ValidateOutboundURL (whose error is returned).
core::Result<std::string> PlatformDeployURL(std::int64_t app_id, std::string_view slug);

// What the platform answers a deploy with; unknown keys are ignored.
struct PlatformRevision {
  std::int64_t seq = 0;
  std::string digest;
};
constexpr auto JsonFields(std::type_identity<PlatformRevision>) {
  return std::tuple{json::Field("seq", &PlatformRevision::seq),
                    json::Field("digest", &PlatformRevision::digest)};
}

struct PlatformDeployReply {
  bool published = false;
  std::string url;
  std::string reason_code;
  std::string reason;
  PlatformRevision revision;
};
constexpr auto JsonFields(std::type_identity<PlatformDeployReply>) {
  using R = PlatformDeployReply;
  return std::tuple{json::Field("published", &R::published), json::Field("url", &R::url),
                    json::Field("reason_code", &R::reason_code), json::Field("reason", &R::reason),
                    json::Field("revision", &R::revision)};
}

struct PlatformOutcome {
  bool published = false;
  std::string message;
};

// Published only when the status is 2xx and the reply says so; the message says why not, from
// the reason, else the reason code, else plainly.
PlatformOutcome JudgePlatformReply(int status, const PlatformDeployReply& reply);

}  // namespace tavelund::deploy
