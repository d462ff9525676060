// What the project has published before: the deployment store's records, for the deploy and
// market panels.
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

core::Result<DeploymentList> Module::ListDeployments(const core::Context&, const SlugRequest& request) {
  // The slug only picks the project's records; a slug without any (or unknown) gives none.
  return DeploymentList{TRY(Deployments().List(request.slug))};
}

}  // namespace tavelund::modules::workspace
