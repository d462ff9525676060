// The answer to "may this project be published?" as the interface and `tavelund-editor check`
// show it: the project's copyright status and the inspection's verdict, side by side.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/error.h"
#include "core/json.h"
#include "deploy/auto_build.h"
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
};
constexpr auto JsonFields(std::type_identity<DeployCheck>) {
  return std::tuple{json::Field("copyright", &DeployCheck::copyright),
                    json::Field("verdict", &DeployCheck::verdict),
                    json::OmitEmpty("build", &DeployCheck::build)};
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
DeployCheck CheckDeploy(const std::string& project_root);

}  // namespace tavelund::deploy
