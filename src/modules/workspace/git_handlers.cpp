// A project's repository: its status (made on first look), who commits, a commit of everything,
// a push.
#include "git/errors.h"
#include "git/hooks.h"
#include "git/identity.h"
#include "git/repository.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

core::Result<git::GitStatus> Module::GitStatus(const core::Context& ctx,
                                               const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  // Looking at a project without a repository starts one (with the harness hooks); one the
  // editor made gets back hooks that went missing. If that fails, the status says why.
  (void)git::EnsureRepository(ctx, root);
  git::GitStatus status = TRY(git::GetStatus(ctx, root));
  status.IdentityMissing = !git::HasIdentity(ctx, root);
  return status;
}

core::Result<kernel::Ok> Module::GitSetIdentity(const core::Context& ctx,
                                                const IdentityRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(git::SetIdentity(ctx, root, request.name, request.email));
}

core::Partial<CommitReply> Module::GitCommit(const core::Context& ctx, const CommitRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  const core::Error err = git::StageAndCommit(ctx, root, request.message);
  if (!err) return CommitReply{};
  CommitReply failed{.ok = false, .code = "failed"};
  if (core::Is(err, git::ErrIdentityMissing)) failed.code = "identity";
  if (core::Is(err, git::ErrNothingToCommit)) failed.code = "nothing-to-commit";
  if (core::Is(err, git::ErrCommitHookRefused)) failed.code = "hook-refused";
  if (const git::GitWords* words = core::As<git::GitWords>(err)) failed.gitOutput = words->output;
  return {failed, err};
}

core::Result<kernel::Ok> Module::GitPush(const core::Context& ctx, const PushRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return kernel::OkOr(git::PushBranch(ctx, root, request.remote, request.branch));
}

}  // namespace tavelund::modules::workspace
