#include "app/serve/serve_handler.h"

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/serve/bridge_handler.h"
#include "app/serve/request_guard.h"
#include "app/serve/request_limits.h"
#include "platform/bridge_protocol.h"

namespace tavelund::app::serve {

namespace {

bool IsBridge(const net::Request& head) { return TargetPath(head.target).starts_with(kBridgePrefix); }

// Headers of every response: nothing is sniffed or framed, and no other site sees a Referer.
// "same-origin" rather than "no-referrer": under no-referrer, browsers that follow the Fetch
// standard send "Origin: null" on the page's own POSTs, which the bridge must refuse.
net::Response WithCommonHeaders(int status, std::string_view cache_control) {
  net::Response res{.status = status};
  res.headers.reserve(9);
  res.Set("X-Content-Type-Options", "nosniff");
  res.Set("Referrer-Policy", "same-origin");
  res.Set("X-Frame-Options", "DENY");
  res.Set("Cross-Origin-Opener-Policy", "same-origin");
  res.Set("Cross-Origin-Resource-Policy", "same-origin");
  res.Set("Content-Security-Policy", std::string(kContentSecurityPolicy));
  res.Set("Cache-Control", std::string(cache_control));
  return res;
}

net::Response Text(int status, std::string text) {
  net::Response res = WithCommonHeaders(status, "no-store");
  res.Set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::move(text);
  return res;
}

}  // namespace

net::Admission ServeHandler::Admit(const net::Request& head) const {
  const RequestFacts facts{
      .host = head.Values("Host"),
      .origin = head.Values("Origin"),
      .token = head.Values(kTokenHeader),
      .bridge = IsBridge(head),
  };
  const Verdict verdict = GuardRequest(facts, {.port = port_, .token = token_});
  if (verdict != Verdict::kAllow) return {.status = 403, .reason = VerdictText(verdict)};
  const HeadDecision decision = CheckRequestHead({
      .method = head.method,
      .target = head.target,
      .field_count = head.field_count,
      .content_length = head.content_length,
      .chunked = head.chunked,
  });
  return {.status = decision.status, .body_limit = decision.body_limit, .reason = decision.reason};
}

net::Reply ServeHandler::Answer(net::Request&& request) const {
  if (IsBridge(request)) {
    return net::Deferred([this, body = std::move(request.body)]() {
      BridgeResponse answer = HandleBridgeCall(app_, body);
      net::Response res = WithCommonHeaders(answer.status, "no-store");
      res.Set("Content-Type", "application/json; charset=utf-8");
      res.body = std::move(answer.body);
      return res;
    });
  }
  const PackedAsset* asset = FindPackedAsset(TargetPath(request.target));
  if (asset == nullptr) return Text(404, "not found\n");
  // Vite names everything under /assets/ by its content hash; the rest may change.
  const bool hashed = asset->path.starts_with("/assets/");
  net::Response res =
      WithCommonHeaders(200, hashed ? "public, max-age=31536000, immutable" : "no-cache");
  res.Set("Content-Type", std::string(asset->mime_type));
  res.body = std::span<const char>(reinterpret_cast<const char*>(asset->bytes.data()),
                                   asset->bytes.size());
  res.head_only = request.method == "HEAD";
  return res;
}

// The text a refusal answers with: for the bridge a reply the interface shows, in Korean (403
// stays bare: the interface has its own text for it); for pages a word.
net::Response ServeHandler::Refusal(int status, const net::Request& head) const {
  if (status == 403) return Text(status, "forbidden\n");
  if (IsBridge(head)) {
    std::string message;
    switch (status) {
      case 404: message = "알 수 없는 브리지 주소입니다"; break;
      case 405: message = "브리지 호출은 POST로만 받습니다"; break;
      case 413: message = "요청 본문이 너무 큽니다 (최대 64 MiB)"; break;
      case 431: message = "요청 헤더가 너무 큽니다"; break;
      default: message = "브리지 요청을 읽지 못했습니다"; break;
    }
    net::Response res = WithCommonHeaders(status, "no-store");
    res.Set("Content-Type", "application/json; charset=utf-8");
    res.body = platform::EncodeBridgeReply(platform::BridgeReply::Failure(
        core::Error::Wrapping(std::move(message), {platform::ErrMalformedBridgeCall})));
    return res;
  }
  switch (status) {
    case 404: return Text(status, "not found\n");
    case 405: return Text(status, "method not allowed\n");
    case 413: return Text(status, "payload too large\n");
    case 431: return Text(status, "request header fields too large\n");
    default: return Text(status, "bad request\n");
  }
}

std::string_view ServeHandler::Kind(const net::Request& head) const {
  return IsBridge(head) ? "bridge" : "page";
}

}  // namespace tavelund::app::serve
