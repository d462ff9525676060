#include "deploy/deploy_check.h"

#include <sys/stat.h>

#include "builder/build_runner.h"
#include "deploy/errors.h"
#include "deploy/inspect.h"
#include "workspace/copyright/checker.h"
#include "templates/errors.h"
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

namespace {

// The refusal for a finding in a source the gate did not see, worded as the gate words its own.
DeployVerdict SourceRefusal(const CheckFinding& f) {
  if (f.kind == "student") {
    return ClassifyInspection(core::Errorf("{}: {}: 파일 {} 에서 {} 발견됨", ErrStudentIdentifierBlocked,
                                           templates::ErrStudentIdentifier, f.file, f.message));
  }
  return ClassifyInspection(
      core::Errorf("{}: 파일 {} 에 민감 정보({}) 포함", ErrSecretBlocked, f.file, f.rule));
}

void AddFindings(const std::string& project_root, DeployCheck& check) {
  ContentFindings content = FindContentProblems(project_root);
  check.findings = std::move(content.findings);
  check.findingsLeftOut = static_cast<std::int64_t>(content.left_out);
  if (check.copyright) {
    for (CheckFinding& f : CopyrightFindings(*check.copyright)) check.findings.push_back(std::move(f));
  }
  struct stat info {};
  const bool has_output = ::lstat((project_root + "/dist").c_str(), &info) == 0;
  check.inspected = has_output ? "output" : "sources";
  check.buildCommand = builder::DetectBuildCommand(project_root);
  if (!check.verdict.ok && check.verdict.reason != "restricted" && check.verdict.reason != "empty") {
    return;
  }
  // Student data outranks a secret, as in the gate.
  for (const char* kind : {"student", "secret"}) {
    for (const CheckFinding& f : check.findings) {
      if (f.kind == kind) {
        check.verdict = SourceRefusal(f);
        return;
      }
    }
  }
}

}  // namespace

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
  AddFindings(project_root, check);
  return check;
}

}  // namespace tavelund::deploy
