/*
 * Builds one project registry on the first call and returns the same shared pointer afterwards; a
 * function-local static is constructed once even when threads race to it.
 */
#include "workspace/default_registry.h"

#include "templates/apply_template.h"

namespace tavelund::workspace {

std::shared_ptr<ProjectRegistry> DefaultRegistryInstance() {
  static const std::shared_ptr<ProjectRegistry> instance = std::make_shared<ProjectRegistry>(
      DefaultRegistryPath(), DefaultProjectsDir(),
      [](const std::string& dir, const std::string& id, const std::string& name, const std::string& slug) {
        return templates::ApplyTemplate(dir, id, name, slug);
      });
  return instance;
}

}  // namespace tavelund::workspace
