// What the HTTP client adds for the build flavour (settings.h says what a flavour is).
#pragma once

#include "core/http_client.h"

namespace tavelund::core {

// The variable naming the simulator's info file; read only by the development flavour.
inline constexpr std::string_view kPlatformSimEnv = "TAVELUND_PLATFORM_SIM";

// Connection re-routing and extra trust every HTTP client of this build gets. Production: none,
// whatever the environment says. Development: when TAVELUND_PLATFORM_SIM names a readable info
// file of a running tavelund-platform-sim, its host names connect to its port on 127.0.0.1 and
// its CA is trusted (simulator_trust.h); otherwise none, with one log line saying why.
HttpClientOptions FlavourHttpClientOptions();

}  // namespace tavelund::core
