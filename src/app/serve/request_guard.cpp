/*
 * Decides from header values alone whether a request may proceed. The Host check applies to every
 * request, the token and Origin checks to bridge calls. The first check that fails names the
 * verdict.
 */
#include "app/serve/request_guard.h"

#include <string>

#include "platform/bridge_token.h"

namespace tavelund::app::serve {

namespace {

bool IsOwnHost(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

}  // namespace

Verdict GuardRequest(const RequestFacts& request, const ServerIdentity& server) {
  if (request.host.size() != 1 || !IsOwnHost(request.host.front(), server.port)) {
    return Verdict::kBadHost;
  }
  if (!request.bridge) return Verdict::kAllow;
  // An empty server token refuses every bridge call instead of matching an empty one.
  if (server.token.empty() || request.token.size() != 1 ||
      !platform::SameBridgeToken(request.token.front(), server.token)) {
    return Verdict::kBadToken;
  }
  if (request.origin.size() > 1) return Verdict::kBadOrigin;
  if (request.origin.size() == 1 &&
      request.origin.front() != "http://" + std::string(request.host.front())) {
    return Verdict::kBadOrigin;
  }
  return Verdict::kAllow;
}

std::string_view VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kAllow:
      return "allowed";
    case Verdict::kBadHost:
      return "foreign or missing Host";
    case Verdict::kBadToken:
      return "missing or wrong token";
    case Verdict::kBadOrigin:
      return "foreign Origin";
  }
  return "refused";
}

}  // namespace tavelund::app::serve
