// A project's repository: its status (made on first look), a commit of everything, a push.
#include "git/repository.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

core::Result<git::GitStatus> Module::GitStatus(const core::Context& ctx,
                                               const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  // Looking at a project without a repository starts one; if that fails, the status says why.
  (void)git::InitRepo(ctx, root);
  return git::GetStatus(ctx, root);
}

core::Result<kernel::Ok> Module::GitCommit(const core::Context& ctx, const CommitRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(git::StageAndCommit(ctx, root, request.message));
}

core::Result<kernel::Ok> Module::GitPush(const core::Context& ctx, const PushRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(git::PushBranch(ctx, root, request.remote, request.branch));
}

}  // namespace tavelund::modules::workspace
