// The git target: the project's branch pushed to a remote the teacher named.
#include <fmt/format.h>

#include "deploy/inspect.h"
#include "deploy/targets.h"
#include "git/repository.h"

namespace tavelund::deploy {

core::Partial<DeployResult> DeployGit(const core::Context& ctx, const std::string& project_root,
                                      std::string_view remote, std::string_view branch) {
  TRY(InspectDeployFiles(project_root));
  if (core::Error err = git::PushBranch(ctx, project_root, remote, branch)) {
    return {DeployResult{.Target = std::string(kTargetGit), .Message = err.message()}, err};
  }
  return DeployResult{
      .Success = true,
      .Published = true,
      .Target = std::string(kTargetGit),
      .Message = fmt::format("원격 Git 저장소({}/{})로 브랜치가 안전하게 푸시되었습니다.", remote, branch)};
}

}  // namespace tavelund::deploy
