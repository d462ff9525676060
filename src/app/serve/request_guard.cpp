#include "app/serve/request_guard.h"

#include <string>

namespace tavelund::app::serve {

namespace {

bool IsOwnHost(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

// Equal texts, in time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

Verdict GuardRequest(const RequestFacts& request, const ServerIdentity& server) {
  if (request.host.size() != 1 || !IsOwnHost(request.host.front(), server.port)) {
    return Verdict::kBadHost;
  }
  if (!request.bridge) return Verdict::kAllow;
  if (server.token.empty() || request.token.size() != 1 ||
      !ConstantTimeEquals(request.token.front(), server.token)) {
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
