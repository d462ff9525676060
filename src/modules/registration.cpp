#include "modules/registration.h"

#include "core/log.h"
#include "kernel/registry.h"
#include "modules/agent/agent_module.h"

namespace tavelund::modules {

void RegisterAll() {
  // Each module joins this list, in the order above, when it is built; until then the kernel
  // answers its id with the unknown-module error.
  if (auto agent = agent::NewModule()) {
    kernel::MustRegister(*agent);
  } else {
    core::Logf("[agent] 에이전트 모듈 초기화 실패: {}", agent.error().message());
  }
}

}  // namespace tavelund::modules
