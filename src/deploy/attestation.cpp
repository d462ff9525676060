/*
 * Obtains a signed deployment proof from the platform for one app and one nonce. Attest checks the
 * app id, the nonce and the device token in that order and sends nothing unless all three pass. It
 * then makes a single POST and turns the outcome into the attestation text or an error. The
 * client's members stay unchanged between calls, while the token is asked for anew in each one
 * that gets past the first two checks.
 */
#include "deploy/attestation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "core/json.h"
#include "core/settings.h"
#include "core/strings.h"
#include "deploy/device_token.h"

namespace tavelund::deploy {

namespace {

constexpr auto kAttestationTimeout = std::chrono::seconds(30);

struct AttestationRequest {
  std::string nonce;
};
constexpr auto JsonFields(std::type_identity<AttestationRequest>) {
  return std::tuple{json::Field("nonce", &AttestationRequest::nonce)};
}

struct AttestationReply {
  std::string attestation;
  std::string expires_at;  // read, not used: the market checks the attestation's own expiry
};
constexpr auto JsonFields(std::type_identity<AttestationReply>) {
  return std::tuple{json::Field("attestation", &AttestationReply::attestation),
                    json::Field("expires_at", &AttestationReply::expires_at)};
}

// The length is in bytes. The alphabet is that of unpadded base64url, so '=' and '.' are refused.
bool IsNonce(std::string_view nonce) {
  if (nonce.size() < 16 || nonce.size() > 256) return false;
  for (const char c : nonce) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A token goes into a header line: one holding a line break or another control byte could add
// headers of its own, so it counts as no valid token at all.
bool IsUsableToken(std::string_view token) {
  if (!IsDeviceToken(token)) return false;
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    // Below 0x21 takes in the space as well as CR and LF. Without the unsigned cast, bytes from
    // 0x80 up could compare as negative and be refused too.
    if (byte < 0x21 || byte == 0x7f) return false;
  }
  return true;
}

// Counts dots only: "h.c.s" passes, "abc" and "a.b.c.d" do not.
bool HasThreeParts(std::string_view token) { return std::ranges::count(token, '.') == 2; }

const core::Error ErrNoApp = core::Error::Sentinel("ErrNoApp", "증명할 앱을 알 수 없습니다");
const core::Error ErrBadNonce = core::Error::Sentinel("ErrBadNonce", "마켓 서버가 준 확인값 형식이 올바르지 않습니다");
const core::Error ErrUnreachable = core::Error::Sentinel("ErrUnreachable", "타벨룬드에 연결하지 못해 배포 증명을 받지 못했습니다");
const core::Error ErrUnreadableReply = core::Error::Sentinel("ErrUnreadableReply", "타벨룬드 배포 증명 응답을 읽지 못했습니다");

}  // namespace

AttestationClient::AttestationClient(std::string base_url, std::shared_ptr<core::HttpClient> http,
                                     std::function<std::string()> device_token)
    : base_url_(std::move(base_url)),
      http_(http ? std::move(http) : core::NewCurlHttpClient()),
      device_token_(std::move(device_token)) {}

core::Result<std::string> AttestationClient::Attest(const core::Context& ctx, std::int64_t app_id,
                                                    std::string_view nonce) const {
  if (app_id <= 0) return ErrNoApp;
  if (!IsNonce(nonce)) return ErrBadNonce;
  // Trimming comes before the check, so a line break after the token does no harm while one inside
  // it is still refused. An empty std::function would throw if called, hence the test.
  const std::string token(core::TrimSpace(device_token_ ? device_token_() : std::string()));
  if (!IsUsableToken(token)) return ErrAttestationRelinkRequired;

  // A view is shortened, not the member, so this const method changes no shared state.
  std::string_view base = base_url_;
  while (base.ends_with('/')) base.remove_suffix(1);
  const core::HttpRequest request{
      .method = "POST",
      .url = fmt::format("{}/api/launcher/apps/{}/attestation", base, app_id),
      .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
      .body = json::Write(AttestationRequest{std::string(nonce)}),
      .timeout = kAttestationTimeout,
      .redirects = core::RedirectMode::kRefuse,
      .body_limit = kAttestationReplyLimit,
  };
  core::Result<core::HttpResponse> response = http_->Do(ctx, request);
  if (!response) {
    // A body past the limit arrives as a failure of the transfer, but the platform did answer.
    if (core::Is(response.error(), core::ErrHttpBodyTooLarge)) return ErrUnreadableReply;
    // The cause of the failure is dropped; the caller gets this one sentinel.
    return ErrUnreachable;
  }
  switch (response->status) {
    case 401:
    case 403:
      return ErrAttestationRelinkRequired;
    case 404:
    case 503:
      return ErrAttestationUnavailable;
    case 409:
      return ErrAttestationNotPublished;
    case 200: {
      AttestationReply reply;
      // A true value from json::Read is a failure. A reply that reads well but leaves the
      // attestation empty has no dots and is refused by the second test.
      if (json::Read(response->body, reply) || !HasThreeParts(reply.attestation)) return ErrUnreadableReply;
      // A member of a local is not moved by a plain return, so the move is spelled out.
      return std::move(reply.attestation);
    }
    default:
      return core::Errorf("배포 증명 요청 실패 ({})", response->status);
  }
}

AttestationClient NewAttestationClient() {
  return AttestationClient(std::string(settings::kPlatformOrigin), core::NewCurlHttpClient(),
                           [] { return GetLinkedDeviceToken(); });
}

}  // namespace tavelund::deploy
