// The serve front end: the interface and the bound calls over a loopback HTTP bridge.
#pragma once

#include <span>
#include <string>

#include "app/app.h"

namespace tavelund::app {

// `args` are the arguments after "--serve". Returns the process exit status.
int RunServeCommand(App& app, std::span<const std::string> args);

}  // namespace tavelund::app
