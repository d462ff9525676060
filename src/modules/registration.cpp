#include "modules/registration.h"

#include <memory>

#include "core/error.h"
#include "kernel/registry.h"
#include "modules/hwpform/hwpform_module.h"
#include "workspace/project_registry.h"

namespace tavelund::modules {

namespace {

// TODO(merge): replace with workspace::DefaultRegistryInstance() when the template catalogue lands;
// this stand-in sees the same project list but cannot create projects.
std::shared_ptr<workspace::Registry> ProjectRegistryForHwpform() {
  return std::make_shared<workspace::Registry>(
      workspace::DefaultRegistryPath(), workspace::DefaultProjectsDir(),
      [](const std::string&, const std::string&, const std::string&, const std::string&) {
        return core::Error::New("템플릿을 적용할 수 없습니다");
      });
}

void RegisterHwpform() {
  kernel::MustRegister(std::make_shared<hwpform::Module>(ProjectRegistryForHwpform()));
}

}  // namespace

void RegisterAll() {
  // Each module joins this list, in the order above, when it is built; until then the kernel
  // answers its id with the unknown-module error.
  RegisterHwpform();
}

}  // namespace tavelund::modules
