// Static registration of every module with the process-wide registry, before the window exists.
#pragma once

namespace tavelund::modules {

// Registers the modules in the fixed order agent, auth, hwpform, market, upgrade, workspace.
// A manifest fault ends the process (kernel::MustRegister); a module whose constructor fails is
// left out with a log line, and the kernel then answers its id as unknown.
void RegisterAll();

}  // namespace tavelund::modules
