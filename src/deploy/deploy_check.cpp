#include "deploy/deploy_check.h"

#include "builder/build_runner.h"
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
  // What is checked must be what would be published: the output of the sources as saved now. A
  // project nothing can build is checked as it stands (its sources, when it has no output).
  core::Partial<AutoBuild> built = builder::DetectBuildCommand(project_root).empty()
                                       ? core::Partial<AutoBuild>{AutoBuild{}, {}}
                                       : BuildIfStale(project_root);
  if (built.value.ran) check.build = built.value;
  // A file nobody can publish is named at once, before the copyright check hashes it whole.
  if (core::Error too_large = RefuseOversizedFiles(InspectedFolder(project_root))) {
    check.verdict = ClassifyInspection(too_large);
    return check;
  }
  auto status = copyright::DefaultCheckerInstance()->CheckCopyright(core::Context::Background(),
                                                                    project_root, "");
  if (status) check.copyright = std::move(*status);
  check.verdict = ClassifyInspection(InspectDeployFiles(project_root));
  // The files may pass while the deploy would still stop at the build; say so.
  if (built.error && check.verdict.ok) {
    check.verdict = {.ok = false, .reason = "build", .message = built.error.message()};
  }
  return check;
}

}  // namespace tavelund::deploy
