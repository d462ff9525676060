#include <fmt/format.h>

#include "core/strings.h"
#include "git/errors.h"
#include "git/names.h"
#include "git/repository.h"
#include "git/run_git.h"

namespace tavelund::git {

core::Error PushBranch(const core::Context& ctx, std::string_view dir, std::string_view remote,
                       std::string_view branch) {
  std::string name(core::TrimSpace(branch));
  if (name.empty()) name = TRY(runGitCmd(ctx, dir, {"branch", "--show-current"}));
  if (IsProtectedBranch(name)) return core::Errorf("{}: 타깃 브랜치: {}", ErrMainBranchPush, name);
  const std::string_view short_name = ShortBranchName(name);
  TRY(CheckBranchName(short_name));
  const std::string target = remote.empty() ? std::string(kDefaultRemote) : std::string(remote);
  TRY(CheckRemoteName(target));
  // Both sides spelled out in full: git cannot read the name as another ref ("heads/main" would
  // otherwise match refs/heads/main) and the remote gets exactly this branch.
  const std::string ref = fmt::format("refs/heads/{}", short_name);
  TRY(runGitCmd(ctx, dir, {"push", "-u", "--end-of-options", target, ref + ":" + ref}));
  return {};
}

}  // namespace tavelund::git
