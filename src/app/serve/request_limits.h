// The limits every serve-mode request meets once its head is read and before any of its body
// is: a pure function of the head, so it is tested without a socket. The head itself is bounded
// while it is read (kMaxHeaderBytes, enforced by the parser), so a flood of header lines costs
// the server at most that much per connection.
//
// Routes: POST /__bridge/call runs a bound call; GET and HEAD elsewhere serve the packed
// interface. Only a bridge call may carry a body, of at most kMaxBodyBytes, whether its length
// is declared or it arrives in chunks (the parser counts chunks against the limit given here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelund::app::serve {

// A browser sends about 1 KiB of headers; 16 KiB leaves room for long cookies of other
// loopback tools without letting a flood grow.
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
inline constexpr std::size_t kMaxHeaderFields = 100;
// File contents travel in payloads.
inline constexpr std::uint64_t kMaxBodyBytes = 64u << 20;

// The one path bound calls are posted to; the message format is the window's (bridge_protocol.h).
inline constexpr std::string_view kBridgeCallPath = "/__bridge/call";

enum class Route {
  kAsset,       // a file of the packed interface
  kBridgeCall,  // a bound call
};

struct RequestHead {
  std::string_view method;  // as sent ("GET", "POST", ...)
  std::string_view target;  // as sent: path and query
  std::size_t field_count = 0;
  std::optional<std::uint64_t> content_length;  // when declared
  bool chunked = false;
};

struct HeadDecision {
  int status = 0;  // 0: go on and read the body (if any); else the refusal's HTTP status
  Route route = Route::kAsset;
  std::uint64_t body_limit = 0;  // bytes the body may have, declared or chunked
  std::string_view reason;       // short English text for a log line when refused
};

// The first failed check, in this order: header count (431), method for the route (405), path
// under the bridge prefix other than the call path (404), declared body length over the route's
// limit (413). A request that passes gets its route and body limit.
HeadDecision CheckRequestHead(const RequestHead& head);

// The path of `target` without its query or fragment.
std::string_view TargetPath(std::string_view target);

}  // namespace tavelund::app::serve
