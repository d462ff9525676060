#include "modules/registration.h"

#include "kernel/registry.h"
#include "modules/agent/agent_module.h"
#include "modules/auth/auth_module.h"
#include "modules/lessonplan/lessonplan_module.h"
#include "modules/market/market_module.h"
#include "modules/upgrade/upgrade_module.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules {

void RegisterAll() {
  // Each module joins this list, in the order above, when it is built; until then the kernel
  // answers its id with the unknown-module error.
  agent::Register();
  auth::Register();
  lessonplan::Register();
  market::Register();
  upgrade::Register();
  workspace::Register();
}

}  // namespace tavelund::modules
