// The platform side of linking a market submission to a deployment: with the device token, ask
// the platform to sign that the app's current published deployment belongs to this device's
// account and carries the market's one-time nonce. One request, one checked reply; nothing kept.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/result.h"

namespace tavelund::deploy {

inline const core::Error ErrAttestationUnavailable =
    core::Error::Sentinel("ErrAttestationUnavailable", "타벨룬드가 지금은 배포 증명을 발급하지 않습니다");
inline const core::Error ErrAttestationRelinkRequired =
    core::Error::Sentinel("ErrAttestationRelinkRequired", "타벨룬드 기기 연동을 다시 해야 배포 증명을 받을 수 있습니다");
inline const core::Error ErrAttestationNotPublished =
    core::Error::Sentinel("ErrAttestationNotPublished", "타벨룬드에 게시된 배포가 없어 증명을 받을 수 없습니다");

// Largest reply body read.
inline constexpr std::size_t kAttestationReplyLimit = 65536;

class AttestationClient {
 public:
  // `base_url`: the platform origin. `http`: none means a new client of this build. `device_token`:
  // asked on every call; none means no token.
  AttestationClient(std::string base_url, std::shared_ptr<core::HttpClient> http,
                    std::function<std::string()> device_token);

  // POSTs {"nonce":…} to BASE/api/launcher/apps/APP/attestation with the device token, 30 seconds
  // at most, redirects not followed, and gives the attestation text (three dot-separated parts)
  // unchanged. Errors, in the order checked: "증명할 앱을 알 수 없습니다" (app id ≤ 0); "마켓 서버가
  // 준 확인값 형식이 올바르지 않습니다" (nonce not 16–256 of A–Z a–z 0–9 _ -);
  // ErrAttestationRelinkRequired (no valid token, 401, 403); "타벨룬드에 연결하지 못해 배포 증명을
  // 받지 못했습니다" (transport); ErrAttestationUnavailable (404, 503); ErrAttestationNotPublished
  // (409); "타벨룬드 배포 증명 응답을 읽지 못했습니다" (200 with an unreadable body or a malformed
  // attestation); "배포 증명 요청 실패 (N)" for any other status. Safe to call from several threads.
  core::Result<std::string> Attest(const core::Context& ctx, std::int64_t app_id, std::string_view nonce) const;

 private:
  std::string base_url_;
  std::shared_ptr<core::HttpClient> http_;
  std::function<std::string()> device_token_;
};

// The application's client: the platform's built-in origin (TAVELUND_BASE_URL does not move it),
// this build's HTTP client, and the linked device token.
AttestationClient NewAttestationClient();

}  // namespace tavelund::deploy
