// The checks every serve-mode request passes before anything runs: a pure function of the
// request's headers and the server's identity, so it is tested without a socket.
//
// - Every request (page, asset or bridge) must carry exactly one Host header that is exactly
//   "127.0.0.1:PORT" or "localhost:PORT": a page of another site that points its own name at
//   127.0.0.1 (DNS rebinding) sends its own name and is refused.
// - A bridge request must also carry exactly one token header equal to the launch token, and an
//   Origin header, when present, must be the server's own origin ("http://" + the Host given).
#pragma once

#include <string_view>
#include <vector>

namespace tavelund::app::serve {

enum class Verdict {
  kAllow,
  kBadHost,    // missing, repeated or foreign Host
  kBadToken,   // bridge request without the launch token (missing, repeated or wrong)
  kBadOrigin,  // bridge request from another origin (or repeated Origin headers)
};

// What the guard reads of a request. Each list holds every value of that header, in order.
struct RequestFacts {
  std::vector<std::string_view> host;
  std::vector<std::string_view> origin;
  std::vector<std::string_view> token;
  bool bridge = false;  // the path is under the bridge prefix
};

struct ServerIdentity {
  int port = 0;
  std::string_view token;
};

// kAllow when the request may be served; otherwise the first failed check, in the order Host,
// token, Origin. The token is compared in constant time.
Verdict GuardRequest(const RequestFacts& request, const ServerIdentity& server);

// A short English reason for a log line; never contains a header value.
std::string_view VerdictText(Verdict verdict);

// The bridge's path prefix and token header, shared with the interface (http-bridge.ts).
inline constexpr std::string_view kBridgePrefix = "/__bridge/";
inline constexpr std::string_view kTokenHeader = "X-Tavelund-Token";

}  // namespace tavelund::app::serve
