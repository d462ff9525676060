#include "workspace/default_registry.h"

#include "templates/apply_template.h"

namespace tavelund::workspace {

std::shared_ptr<Registry> DefaultRegistryInstance() {
  static const std::shared_ptr<Registry> instance = std::make_shared<Registry>(
      DefaultRegistryPath(), DefaultProjectsDir(),
      [](const std::string& dir, const std::string& id, const std::string& name, const std::string& slug) {
        return templates::ApplyTemplate(dir, id, name, slug);
      });
  return instance;
}

}  // namespace tavelund::workspace
