#include "deploy/deploy_check.h"

#include "deploy/errors.h"
#include "deploy/inspect.h"
#include "workspace/copyright/checker.h"
#include "workspace/copyright/errors.h"

namespace tavelund::deploy {

namespace copyright = workspace::copyright;

DeployVerdict ClassifyInspection(const core::Error& err) {
  if (!err) return {.ok = true};
  const auto reason = [&]() -> std::string {
    if (core::Is(err, ErrStudentIdentifierBlocked)) return "student";
    if (core::Is(err, ErrSecretBlocked)) return "secret";
    if (core::Is(err, ErrRestrictedAssetBlocked)) return "restricted";
    if (core::Is(err, ErrNothingToInspect)) return "empty";
    if (core::Is(err, ErrDeployFileTooLarge)) return "too_large";
    if (core::Is(err, copyright::ErrUnsupportedArtifact) ||
        core::Is(err, copyright::ErrSymlinkArtifact)) {
      return "unsupported";
    }
    return "failed";
  }();
  return {.ok = false, .reason = reason, .message = err.message()};
}

DeployCheck CheckDeploy(const std::string& project_root) {
  DeployCheck check;
  // A file nobody can publish is named at once, before the copyright check hashes it whole.
  if (core::Error too_large = RefuseOversizedFiles(InspectedFolder(project_root))) {
    check.verdict = ClassifyInspection(too_large);
    return check;
  }
  auto status = copyright::DefaultCheckerInstance()->CheckCopyright(core::Context::Background(),
                                                                    project_root, "");
  if (status) check.copyright = std::move(*status);
  check.verdict = ClassifyInspection(InspectDeployFiles(project_root));
  return check;
}

}  // namespace tavelund::deploy
