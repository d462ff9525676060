// attachDeployment: the relay's nonce, the platform's attestation for it, the claims checked
// against the local deployment record, and the notice when any step falls short.
#include "market/deployment_link.h"

#include <optional>
#include <utility>

#include "core/json.h"
#include "core/strings.h"
#include "deploy/attestation.h"
#include "market/submitter.h"

namespace tavelund::market {

namespace {

struct NonceReply {
  std::string nonce;
};
constexpr auto JsonFields(std::type_identity<NonceReply>) {
  return std::tuple{json::Field("nonce", &NonceReply::nonce)};
}

// The value 0 to 63 of a URL-safe Base64 digit, so 'c' is 2 + 26 = 28, or -1 for any other
// character. "=", "+" and "/" give -1, which makes the decoder refuse padded and standard Base64.
int Base64UrlDigit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Unpadded URL-safe Base64 (line breaks ignored, as the usual decoders do).
std::optional<std::string> DecodeRawBase64Url(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    const int digit = Base64UrlDigit(c);
    if (digit < 0) return std::nullopt;
    ++digits;
    // Only the lowest `bits` bits are still waiting to be written; older ones drop off the top of
    // the unsigned value. For "TWE" the digits are 19, 22 and 4: after two of them acc is 1238
    // with 12 bits, and 1238 >> 4 gives 77, "M"; the third makes 10 bits and yields 97, "a".
    acc = (acc << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (digits % 4 == 1) return std::nullopt;  // one digit cannot hold a byte
  return out;
}

std::string Notice(std::string_view reason) {
  return std::string(kNoticePrefix) + std::string(reason);
}

LinkAttempt NoLink(std::string_view reason) { return {.link = std::nullopt, .notice = Notice(reason)}; }

}  // namespace

// Each failure comes back as an error, so a caller never sees half-filled claims.
core::Result<AttestationClaims> DecodeAttestationClaims(std::string_view token) {
  const std::size_t first = token.find('.');
  // When there is no first dot, npos is passed on as it is; searching from npos + 1 would wrap to
  // 0 and start over.
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return core::Error::New("attestation: token must have three segments");
  }
  // With dots at 2 and 6, as in "aa.bbb.cc", this takes 6 - 2 - 1 = 3 characters from position 3.
  std::optional<std::string> payload = DecodeRawBase64Url(token.substr(first + 1, second - first - 1));
  if (!payload) return core::Error::New("attestation: claims are not base64url");
  core::Result<json::Value> parsed = json::Parse(*payload);
  if (!parsed) return parsed.error();
  if (parsed->kind != json::Kind::kObject) {
    return core::Error::New("attestation: claims are not a JSON object");
  }
  AttestationClaims claims;
  if (core::Error err = json::Bind(*parsed, *payload, claims, json::UnknownKeys::kIgnore)) {
    return err;
  }
  return claims;
}

std::string AttestationRejectedNotice(std::string_view code) {
  // Lower-casing first lets a code such as "TOKEN_EXPIRED" match too.
  if (core::Contains(core::ToLowerAscii(code), "expired")) {
    return Notice("배포 확인 시간이 지났습니다");
  }
  return Notice("마켓 서버가 배포 증명을 확인하지 못했습니다");
}

// The result is a view into the caller's text and is valid only as long as that text; a text
// without the prefix comes back whole.
std::string_view NoticeReason(std::string_view notice) {
  if (notice.starts_with(kNoticePrefix)) notice.remove_prefix(kNoticePrefix.size());
  return notice;
}

core::Result<std::string> Submitter::RequestDeploymentNonce(const core::Context& ctx) const {
  Session session = TRY(ValidSession(ctx));
  core::HttpRequest request{.method = "POST",
                            .url = Endpoint("/api/classroom/relay/deployment-nonce"),
                            .headers = {{"Content-Type", "application/json"}},
                            .body = "{}"};
  std::string body = TRY(Do(ctx, session, std::move(request)));
  NonceReply reply;
  // json::Read gives an error that tests true on failure. A blank nonce is refused as well, since
  // an empty one would equal the nonce of claims that carry none.
  if (json::Read(body, reply) || core::TrimSpace(reply.nonce).empty()) {
    return core::Error::New("nonce 응답을 읽지 못했습니다");
  }
  return reply.nonce;
}

// Goes from local checks to remote ones: the deployment record, then the relay's nonce, then the
// attestation and its claims. A shortfall ends the attempt with a notice instead of an error, so
// the caller can go on without a link.
LinkAttempt Submitter::AttachDeployment(const core::Context& ctx,
                                        const std::optional<SourceDeployment>& deployment,
                                        std::string_view artifact_sha256,
                                        const Session&) const {
  // Having no deployment is not a shortfall, so the notice stays empty too.
  if (!deployment) return {};
  if (deployment->appId <= 0 || deployment->seq <= 0) {
    return NoLink("어느 배포를 연결할지 알 수 없습니다");
  }
  if (core::TrimSpace(deployment->artifactSha256).empty()) {
    return NoLink("배포 기록에 파일 확인값이 없습니다. 다시 배포한 뒤 등록해 주세요");
  }
  // Letter case is ignored because upper and lower case hex spell the same hash.
  if (core::ToLowerAscii(deployment->artifactSha256) != core::ToLowerAscii(artifact_sha256)) {
    return NoLink("배포한 뒤 프로젝트 파일이 바뀌었습니다. 다시 배포한 뒤 등록해 주세요");
  }
  // Tested before the nonce is requested, since without Attest that round trip could not lead to a
  // link.
  if (!Attest) return NoLink(deploy::ErrAttestationUnavailable.message());
  core::Result<std::string> nonce = RequestDeploymentNonce(ctx);
  if (!nonce) return NoLink("마켓 서버가 아직 배포 연결을 받지 않습니다");
  core::Result<std::string> token = Attest(ctx, deployment->appId, *nonce);
  if (!token) {
    const core::Error& err = token.error();
    // core::Is also recognises a wrapped error. This case has its own text because the teacher can
    // act on it; the next two show the sentinel's message, and anything else gets the general
    // notice.
    if (core::Is(err, deploy::ErrAttestationRelinkRequired)) {
      return NoLink("배포 창에서 [다른 계정으로 다시 연동]을 누른 뒤 다시 등록하면 배포 링크가 함께 "
                    "붙습니다");
    }
    if (core::Is(err, deploy::ErrAttestationNotPublished)) {
      return NoLink(deploy::ErrAttestationNotPublished.message());
    }
    if (core::Is(err, deploy::ErrAttestationUnavailable)) {
      return NoLink(deploy::ErrAttestationUnavailable.message());
    }
    return NoLink("타벨룬드에서 배포 증명을 받지 못했습니다");
  }
  core::Result<AttestationClaims> claims = DecodeAttestationClaims(*token);
  // The nonce ties the token to this request and the app id ties it to this app, so an attestation
  // issued for another nonce is refused. The failed result is tested first because the other
  // conditions read its value.
  if (!claims || claims->nonce != *nonce || claims->app_id != deployment->appId ||
      core::TrimSpace(claims->digest).empty()) {
    return NoLink("타벨룬드 배포 증명이 요청과 맞지 않습니다");
  }
  // The token is already known to answer this request for this app, so a difference here is put
  // down to a newer deployment: a record with seq 3 against a claim of 4 gets this notice.
  if (claims->seq != deployment->seq || claims->digest != deployment->digest) {
    return NoLink("이 앱에 더 새 배포가 있습니다. 가장 최근 배포 기록에서 등록해 주세요");
  }
  // The values come from the claims and the token is passed on unchanged, because the relay
  // verifies the token itself.
  return {.link = DeploymentLink{.appId = claims->app_id,
                                 .seq = claims->seq,
                                 .digest = claims->digest,
                                 .url = claims->url,
                                 .attestation = *token},
          .notice = {}};
}

}  // namespace tavelund::market
