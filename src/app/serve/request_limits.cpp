/*
 * Turns a request head into a route and body limit, or into the first refusal, by early returns.
 */
#include "app/serve/request_limits.h"

#include "app/serve/request_guard.h"

namespace tavelund::app::serve {

// With neither mark present, find_first_of gives npos and substr keeps the whole target.
std::string_view TargetPath(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

HeadDecision CheckRequestHead(const RequestHead& head) {
  if (head.field_count > kMaxHeaderFields) {
    return {.status = 431, .reason = "too many header fields"};
  }
  const std::string_view path = TargetPath(head.target);
  HeadDecision decision;
  if (path.starts_with(kBridgePrefix)) {
    // Method goes before path: GET /__bridge/x gives 405, not 404.
    if (head.method != "POST") return {.status = 405, .reason = "bridge method not allowed"};
    if (path != kBridgeCallPath) return {.status = 404, .reason = "unknown bridge path"};
    decision.route = Route::kBridgeCall;
    decision.body_limit = kMaxBodyBytes;
  } else {
    if (head.method != "GET" && head.method != "HEAD") {
      return {.status = 405, .reason = "page method not allowed"};
    }
    decision.route = Route::kAsset;
    decision.body_limit = 0;
  }
  // A chunked body without a declared length passes here, so the caller must enforce body_limit
  // while reading. For a page, 0 passes and 1 gives 413.
  if (head.content_length && *head.content_length > decision.body_limit) {
    return {.status = 413, .reason = "body too large"};
  }
  return decision;
}

}  // namespace tavelund::app::serve
