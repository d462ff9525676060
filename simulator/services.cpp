/*
 * Answers a service request by picking a route from its host, method and path, then running that
 * route's handler under the state's lock. Matching only reads the request and yields a Route: a
 * name and a closure. Before the closure runs, the name is used to take a planned fault, which can
 * replace the answer or merely delay it. Requests that match no route are answered before the lock
 * and consume no fault.
 */
#include "simulator/services.h"

#include <charconv>
#include <functional>
#include <optional>

#include "simulator/service_handlers.h"

namespace tavelund::sim {

namespace {

enum class Host { kPlatform, kAuth, kRelease, kClassroom, kAny, kUnknown };

// Compares the whole text, so a value with a port or with capitals counts as unknown. The loopback
// names reach the routes of every service, which lets a client work without the simulated host
// names.
Host HostOf(std::string_view host) {
  if (host == kPlatformHost) return Host::kPlatform;
  if (host == kAuthHost) return Host::kAuth;
  if (host == kReleaseHost) return Host::kRelease;
  if (host == kClassroomHost) return Host::kClassroom;
  if (host == "localhost" || host == "127.0.0.1") return Host::kAny;
  return Host::kUnknown;
}

// One matched request: the fault-table name of its kind and the handler that answers it.
struct Route {
  // Two routes may share a handler and still fail separately, as "installer" and "installer-files"
  // do.
  std::string service;
  // The closures capture the request by reference, so a Route must not outlive the request it was
  // made from.
  std::function<SimResponse(ServiceContext)> handle;
};

// The whole text must be one number above zero. "42" gives 42, while "", "42a", "-5", "0" and a
// value too large for 64 bits give nothing.
std::optional<std::int64_t> PositiveId(std::string_view text) {
  std::int64_t id = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (ec != std::errc{} || ptr != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

// "/api/launcher/apps/ID/SUFFIX" gives ID.
std::optional<std::int64_t> AppIdOf(std::string_view path, std::string_view suffix) {
  constexpr std::string_view kPrefix = "/api/launcher/apps/";
  if (!path.starts_with(kPrefix) || !path.ends_with(suffix)) return std::nullopt;
  // For "/api/launcher/apps/42/deploy" the count is 28 - 19 - 7 = 2, which leaves "42". In
  // "/api/launcher/apps/deploy" prefix and suffix share a slash, so 25 - 19 - 7 wraps to a huge
  // count; substr then stops at the end, and PositiveId refuses the "deploy" that is left.
  const std::string_view middle =
      path.substr(kPrefix.size(), path.size() - kPrefix.size() - suffix.size());
  return PositiveId(middle);
}

std::optional<Route> PlatformRoute(const SimRequest& r) {
  const std::string& p = r.path;
  const bool get = r.method == "GET";
  const bool post = r.method == "POST";
  constexpr std::string_view kOAuth = "/api/auth/oauth/";
  if (post && p == "/api/auth/oauth/token") {
    return Route{"oauth-token", [&r](ServiceContext c) { return OAuthToken(c, r); }};
  }
  // Everything after the prefix is taken as the provider, without a check here. The method keeps
  // this apart from the token route above, which shares the prefix but needs POST.
  if (get && p.starts_with(kOAuth)) {
    const std::string provider = p.substr(kOAuth.size());
    return Route{"oauth-authorize",
                 [&r, provider](ServiceContext c) { return OAuthAuthorize(c, r, provider); }};
  }
  if (post && p == "/api/devices/tokens") {
    return Route{"device-tokens", [&r](ServiceContext c) { return IssueDeviceToken(c, r); }};
  }
  if (get && p == "/api/launcher/apps") {
    return Route{"apps", [&r](ServiceContext c) { return ListApps(c, r); }};
  }
  if (post) {
    // An id that is not a positive number matches neither suffix, so the request ends as an
    // unknown address and not as a missing app.
    if (auto id = AppIdOf(p, "/deploy")) {
      return Route{"deploy", [&r, id = *id](ServiceContext c) { return Deploy(c, r, id); }};
    }
    if (auto id = AppIdOf(p, "/attestation")) {
      return Route{"attestation", [&r, id = *id](ServiceContext c) { return Attest(c, r, id); }};
    }
  }
  return std::nullopt;
}

std::optional<Route> AuthRoute(const SimRequest& r) {
  const std::string& p = r.path;
  const bool get = r.method == "GET";
  const bool post = r.method == "POST";
  if (get && p == "/api/auth/native/authorize") {
    return Route{"native-authorize", [&r](ServiceContext c) { return NativeAuthorize(c, r); }};
  }
  if (post && p == "/api/auth/native/session") {
    return Route{"native-session", [&r](ServiceContext c) { return NativeSession(c, r); }};
  }
  constexpr std::string_view kRelay = "/api/classroom/relay/";
  if (!p.starts_with(kRelay)) return std::nullopt;
  const std::string_view what = std::string_view(p).substr(kRelay.size());
  if (post && what == "market-artifacts") {
    return Route{"market-artifacts", [&r](ServiceContext c) { return UploadArtifact(c, r); }};
  }
  if (post && what == "market-submissions") {
    return Route{"market-submissions", [&r](ServiceContext c) { return PostSubmission(c, r); }};
  }
  // Same path as the route above but another name, so a fault can hit fetching without hitting
  // posting.
  if (get && what == "market-submissions") {
    return Route{"market-fetch", [&r](ServiceContext c) { return FetchSubmission(c, r); }};
  }
  if (post && what == "deployment-nonce") {
    return Route{"deployment-nonce",
                 [&r](ServiceContext c) { return IssueDeploymentNonce(c, r); }};
  }
  return std::nullopt;
}

std::optional<Route> ReleaseRoute(const SimRequest& r) {
  const std::string& p = r.path;
  if (r.method != "GET") return std::nullopt;
  if (p == "/api/releases/buildtest/manifest" ||
      p == "/velmora-editor-releases/editor-test/manifest.json") {
    return Route{"manifest", [&r](ServiceContext c) { return ReleaseManifest(c, r); }};
  }
  constexpr std::string_view kDownloads = "/downloads/";
  constexpr std::string_view kFiles = "/api/update/editor-test/files/";
  if (p.starts_with(kDownloads)) {
    // Copied into the closure by value, because the handler takes a string_view and this local is
    // gone when the closure runs.
    const std::string name = p.substr(kDownloads.size());
    return Route{"installer", [&r, name](ServiceContext c) { return ReleaseFile(c, r, name); }};
  }
  if (p.starts_with(kFiles)) {
    const std::string name = p.substr(kFiles.size());
    return Route{"installer-files",
                 [&r, name](ServiceContext c) { return ReleaseFile(c, r, name); }};
  }
  return std::nullopt;
}

// The classroom cloud's webhook receiver: any method on /hooks/NAME.
std::optional<Route> ClassroomRoute(const SimRequest& r) {
  // The part after the prefix is left to the handler; even an empty name is routed to it.
  if (!r.path.starts_with("/hooks/")) return std::nullopt;
  return Route{"webhook", [&r](ServiceContext c) { return ReceiveWebhook(c, r); }};
}

std::optional<Route> FindRoute(Host host, const SimRequest& r) {
  switch (host) {
    case Host::kPlatform: return PlatformRoute(r);
    case Host::kAuth: return AuthRoute(r);
    case Host::kRelease: return ReleaseRoute(r);
    // The first match wins. The paths of the four services do not overlap at present, so the order
    // has no effect; a new path that matched two of them would go to the earlier one.
    case Host::kAny: {
      if (auto route = PlatformRoute(r)) return route;
      if (auto route = AuthRoute(r)) return route;
      if (auto route = ReleaseRoute(r)) return route;
      return ClassroomRoute(r);
    }
    case Host::kClassroom: return ClassroomRoute(r);
    case Host::kUnknown: return std::nullopt;
  }
  return std::nullopt;
}

// A fault with its own body is sent as given; otherwise a standard error is built, with
// "simulated_failure" when no code is set.
SimResponse FaultResponse(const std::string& service, const Fault& fault) {
  SimResponse response =
      fault.body.empty()
          ? ErrorResponse(fault.status, fault.code.empty() ? "simulated_failure" : fault.code,
                          "시뮬레이터가 " + service + " 요청을 일부러 실패시켰습니다")
          : JsonResponse(fault.status, fault.body);
  // This replaces the whole header list, so it must come before Location is appended, or the
  // Location would be lost.
  if (!fault.content_type.empty()) response.headers = {{"Content-Type", fault.content_type}};
  if (!fault.location.empty()) response.headers.emplace_back("Location", fault.location);
  return response;
}

}  // namespace

// The entry point for all simulated hosts. An unknown host gets 421 and an unknown path 404,
// except that GET / on a known host identifies the simulator.
SimResponse HandleServiceRequest(ServiceContext ctx, const SimRequest& request) {
  const Host host = HostOf(request.host);
  if (host == Host::kUnknown) {
    return ErrorResponse(421, "unknown_host", "이 시뮬레이터가 맡지 않은 호스트입니다");
  }
  std::optional<Route> route = FindRoute(host, request);
  if (!route) {
    if (request.method == "GET" && request.path == "/") {
      return JsonResponse(200, "{\"service\":\"tavelund-platform-sim\",\"host\":\"" +
                                   std::string(request.host) + "\"}");
    }
    return ErrorResponse(404, "not_found", "없는 주소입니다");
  }
  // Held until the return, covering both the fault and the handler. Handlers rely on it when they
  // keep iterators, references and pointers into the state.
  std::lock_guard lock(ctx.state.mu);
  std::optional<Fault> fault = ctx.state.faults.Take(route->service);
  // A fault with status 0 is a delay only, and the handler still runs. With another status the
  // handler is skipped, so the state stays unchanged: a failed deploy adds no revision.
  SimResponse response = fault && fault->status != 0 ? FaultResponse(route->service, *fault)
                                                     : route->handle(ctx);
  // Added to the response, not waited for here, so a slow answer does not hold the lock.
  if (fault) response.delay += fault->delay;
  return response;
}

}  // namespace tavelund::sim
