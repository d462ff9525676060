// Deploying a project to the platform, a webhook or a git remote, and the teacher's platform apps.
#include <fmt/format.h>

#include <filesystem>

#include "core/files.h"
#include "core/log.h"
#include "deploy/deployment_store.h"
#include "harness/errors.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

namespace {

// Sends a project to a git remote, a webhook or the platform, and lists the platform apps a device
// token can see. DeployProject turns slug or root into an absolute folder, then passes it to the
// deploy for the chosen target. Only a published platform deploy goes on to the deployment store;
// if that write fails, this note is appended to the message, hence its leading space.
constexpr std::string_view kRecordFailedNote =
    " (마켓 등록에 쓸 배포 기록을 저장하지 못했습니다. 다시 배포하면 등록할 수 있습니다.)";

// The deploy functions take the project's folder as an absolute path.
core::Result<std::string> AbsoluteRoot(const std::string& root) {
  // System calls stop at a NUL, so "a\0b" would silently name the folder "a".
  if (root.find('\0') != std::string::npos) return harness::ErrPathHasNul;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
  if (ec) return core::PathError("abs", root, ec.value());
  // Works on the text alone: "/home/a/../b" becomes "/home/b", and links are not followed.
  return absolute.lexically_normal().string();
}

}  // namespace

core::Partial<deploy::DeployResult> Module::DeployProject(const core::Context& ctx,
                                                          const DeployRequest& request) {
  const std::string resolved = TRY(resolveRoot(request.slug, request.root));
  const std::string root = TRY(AbsoluteRoot(resolved));
  const std::string& target = request.target;
  if (target == deploy::kTargetGit) {
    return deploy::DeployGit(ctx, root, request.gitRemote, request.gitBranch);
  }
  if (target == deploy::kTargetWebhook) {
    return deploy::DeployWebhook(ctx, root, request.webhookUrl, request.slug);
  }
  // An empty target means the platform. Names match exactly, so "Git" ends here as an error.
  if (target != deploy::kTargetTavelund && !target.empty()) {
    return core::Errorf("지원하지 않는 배포 대상입니다: {}", target);
  }
  const std::int64_t app_ids[] = {request.appId};
  core::Partial<deploy::DeployResult> deployed =
      deploy::DeployTavelund(ctx, root, request.deviceToken, request.slug, app_ids);
  // A deploy can end without an error and still be unpublished, so all three are checked before
  // recording.
  if (deployed.has_value() && !deployed.error && deployed.value.Published) {
    // The deploy is done either way; a lost record only costs the market registration.
    if (core::Error err = deploy::DefaultDeploymentStore().Record(request.slug, &deployed.value)) {
      core::Logf("배포 기록 저장 실패 ({}): {}", request.slug, err);
      deployed.value.Message += kRecordFailedNote;
    }
  }
  return deployed;
}

core::Result<std::vector<deploy::CloudApp>> Module::ListCloudApps(const core::Context& ctx,
                                                                  const TokenRequest& request) {
  core::Partial<std::vector<deploy::CloudApp>> apps =
      deploy::ListCloudApps(ctx, request.deviceToken);
  // A Result holds either a value or an error, so any list that came beside an error is dropped.
  if (apps.error) return apps.error;
  return std::move(apps.value);
}

}  // namespace tavelund::modules::workspace
