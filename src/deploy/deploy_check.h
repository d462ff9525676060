// The answer to "may this project be published?" as the interface and `tavelund-editor check`
// show it: the project's copyright status and the inspection's verdict, side by side.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <type_traits>

#include "core/error.h"
#include "core/json.h"
#include "deploy/auto_build.h"
#include "deploy/check_findings.h"
#include "workspace/copyright/records.h"

namespace tavelund::deploy {

struct DeployVerdict {
  bool ok = false;
  // "" when ok; else student, secret, restricted, empty, too_large, unsupported, build (the
  // automatic build failed while the files there passed) or failed.
  std::string reason;
  std::string message;  // the refusal's text; "" when ok
};
constexpr auto JsonFields(std::type_identity<DeployVerdict>) {
  return std::tuple{json::Field("ok", &DeployVerdict::ok), json::Field("reason", &DeployVerdict::reason),
                    json::Field("message", &DeployVerdict::message)};
}

struct DeployCheck {
  std::optional<workspace::copyright::CopyrightStatus> copyright;  // null when the check failed
  DeployVerdict verdict;
  std::optional<AutoBuild> build;  // the build run first because the output was missing or stale
  // Every problem found, sources and build output alike, each with its file and line.
  std::vector<CheckFinding> findings;
  std::int64_t findingsLeftOut = 0;  // problems beyond the listed ones
  // "output" when the build output (dist) was inspected, "sources" when the project has none.
  std::string inspected;
  // The project's build command; with inspected == "sources" it means a build would make the
  // output that is really published, so the interface offers to build and check again.
  std::string buildCommand;
};
constexpr auto JsonFields(std::type_identity<DeployCheck>) {
  return std::tuple{json::Field("copyright", &DeployCheck::copyright),
                    json::Field("verdict", &DeployCheck::verdict),
                    json::OmitEmpty("build", &DeployCheck::build),
                    json::Field("findings", &DeployCheck::findings),
                    json::Field("findingsLeftOut", &DeployCheck::findingsLeftOut),
                    json::Field("inspected", &DeployCheck::inspected),
                    json::Field("buildCommand", &DeployCheck::buildCommand)};
}

// The verdict for InspectDeployFiles' result, by the identity of the sentinel inside it:
// student, secret and restricted for the three blocks, empty for ErrNothingToInspect, too_large
// for ErrDeployFileTooLarge,
// unsupported for a symbolic link or irregular entry, failed for anything else.
DeployVerdict ClassifyInspection(const core::Error& err);

// Builds the project first when its output is missing or stale (BuildIfStale), checks it with the
// process-wide copyright checker, then inspects it; the inspection reuses the status just cached
// when nothing changed in between. A file above the deploy size limit is refused before the
// copyright check, without a copyright status (null), so the teacher hears of it at once rather
// than after it was hashed.
// Then lists every finding (FindContentProblems, then CopyrightFindings). Student data or a
// secret found in a source refuses the check even when the build output is clean: the output
// may be older than the source when no build could run. That refusal reads as the gate's would,
// naming the first such file.
DeployCheck CheckDeploy(const std::string& project_root);

}  // namespace tavelund::deploy
