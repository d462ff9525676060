// The deployment link a submission or an update attaches: the platform's attestation that the
// entry's artifact is the deployed one, and the notices that say why a link was not made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json.h"
#include "core/result.h"

namespace tavelund::market {

// Every notice about a missing deployment link begins with this.
inline constexpr std::string_view kNoticePrefix = "배포 링크 없이 마켓 등록을 신청했습니다: ";

// The value of `sourceDeployment` in a submission record.
struct DeploymentLink {
  std::string service = "tavelund";
  std::int64_t appId = 0;
  std::int64_t seq = 0;
  std::string digest;
  std::string url;
  std::string attestation;  // the token exactly as the platform issued it
};
constexpr auto JsonFields(std::type_identity<DeploymentLink>) {
  using L = DeploymentLink;
  return std::tuple{json::Field("service", &L::service), json::Field("appId", &L::appId),
                    json::Field("seq", &L::seq),         json::Field("digest", &L::digest),
                    json::Field("url", &L::url),         json::Field("attestation", &L::attestation)};
}

// A link, or no link and the notice saying why (empty when no deployment was given).
struct LinkAttempt {
  std::optional<DeploymentLink> link;
  std::string notice;
};

// The claims of an attestation token (its middle segment).
struct AttestationClaims {
  std::int64_t app_id = 0;
  std::int64_t seq = 0;
  std::string digest;
  std::string url;
  std::string nonce;
};
constexpr auto JsonFields(std::type_identity<AttestationClaims>) {
  using C = AttestationClaims;
  return std::tuple{json::Field("app_id", &C::app_id), json::Field("seq", &C::seq),
                    json::Field("digest", &C::digest), json::Field("url", &C::url),
                    json::Field("nonce", &C::nonce)};
}

// The claims of a token of exactly three "."-separated segments whose middle one is unpadded
// URL-safe Base64 of a JSON object (unknown members ignored, a member of the wrong type fails).
// The signature is not checked: the relay verifies the forwarded token.
core::Result<AttestationClaims> DecodeAttestationClaims(std::string_view token);

// The prefix and "배포 확인 시간이 지났습니다" when `code`, lower-cased, contains "expired"; else the
// prefix and "마켓 서버가 배포 증명을 확인하지 못했습니다".
std::string AttestationRejectedNotice(std::string_view code);

// `notice` without kNoticePrefix.
std::string_view NoticeReason(std::string_view notice);

}  // namespace tavelund::market
