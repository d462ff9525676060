// The simulated web services: the hosting platform, the sign-in service with the marketplace
// relay, and the release server. One entry point routes a request by its Host and path, applies
// any fault the tests armed, and answers from the in-memory state.
#pragma once

#include "simulator/sim_http.h"
#include "simulator/sim_state.h"

namespace tavelund::sim {

// Host names the services answer under (also the server certificate's names).
inline constexpr std::string_view kPlatformHost = "platform.tavelund.test";
inline constexpr std::string_view kAuthHost = "auth.velmora.test";
inline constexpr std::string_view kReleaseHost = "releases.velmora.test";
inline constexpr std::string_view kClassroomHost = "classroom.oskaro.test";

struct ServiceContext {
  SimState& state;
  const SimIdentity& identity;
};

// Takes the state's lock for the handler's run. "localhost" and "127.0.0.1" reach every service.
SimResponse HandleServiceRequest(ServiceContext ctx, const SimRequest& request);

}  // namespace tavelund::sim
