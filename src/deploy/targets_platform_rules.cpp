#include "deploy/targets_platform_rules.h"

#include <algorithm>

#include "auth/authorize_url.h"
#include "core/settings.h"
#include "core/strings.h"
#include "deploy/device_token.h"
#include "harness/outbound_url.h"

namespace tavelund::deploy {

namespace {

// A token travels in a request header, where a line break would start a header of its own.
bool HasControlBytes(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

core::Result<std::string> ResolvePlatformToken(std::string_view device_token) {
  std::string token(core::TrimSpace(device_token));
  if (token.empty()) token = GetLinkedDeviceToken();
  if (!IsDeviceToken(token) || HasControlBytes(token)) return ErrInvalidDeviceToken;
  return token;
}

core::Result<std::string> PlatformDeployURL(std::int64_t app_id, std::string_view slug) {
  const std::string address = std::string(settings::kPlatformOrigin) + "/api/launcher/apps/" +
                              std::to_string(app_id) + "/deploy";
  if (core::Error refused = harness::ValidateOutboundURL(address)) return refused;
  return address + "?workspace=" + auth::QueryEscape(slug);
}

PlatformOutcome JudgePlatformReply(int status, const PlatformDeployReply& reply) {
  if (status >= 200 && status <= 299 && reply.published) {
    return {true, "tavelund 배포가 완료되었습니다."};
  }
  if (!reply.reason.empty()) return {false, "tavelund 배포가 게시되지 않았습니다: " + reply.reason};
  if (!reply.reason_code.empty()) {
    return {false, "tavelund 배포가 게시되지 않았습니다 (" + reply.reason_code + ")."};
  }
  return {false, "tavelund 배포 리비전이 생성되었지만 게시되지 않았습니다."};
}

}  // namespace tavelund::deploy
