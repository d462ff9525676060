// The control API the tests drive the simulator with, on its own plain-HTTP port: set review
// states, withdraw submissions, arm failures and delays, choose how sign-in pages answer, add
// apps, change the offered release, reset, and read the state back. Only loopback peers that
// name a loopback host are served, and never a browser page (a request with an Origin).
#pragma once

#include <string>

#include "simulator/sim_http.h"
#include "simulator/sim_state.h"

namespace tavelund::sim {

struct ControlContext {
  SimState& state;
  const SimIdentity& identity;
  const std::string& release_version;  // what a reset restores
};

// The refusal for a request the control API must not serve, or "" when it may be served.
std::string RefuseControlRequest(const SimRequest& request);

SimResponse HandleControlRequest(ControlContext ctx, const SimRequest& request);

// The endpoint summary shown by --help and by GET /control.
std::string_view ControlApiSummary();

}  // namespace tavelund::sim
