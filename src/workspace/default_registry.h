// The one project registry the whole process shares.
#pragma once

#include <memory>

#include "workspace/project_registry.h"

namespace tavelund::workspace {

// The process-wide registry over DefaultRegistryPath() and DefaultProjectsDir(), applying the
// built-in templates; made on first use (before any module is registered) and never replaced.
std::shared_ptr<ProjectRegistry> DefaultRegistryInstance();

}  // namespace tavelund::workspace
