// The build that runs by itself before a project is checked, packed or deployed, so what is
// published is what the teacher last saved.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "builder/build_failure.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace tavelund::deploy {

// Runs the project's build; its error may carry a builder::BuildFailure.
using BuildRunner = std::function<core::Error(const std::string& root)>;

struct AutoBuild {
  bool ran = false;     // whether a build was run
  std::string reason;   // builder::JudgeBuildFreshness' code; "" when the output was current
  std::string message;  // Korean: why the build ran ("" when it did not)
  bool success = false;  // ran and succeeded
  std::optional<builder::BuildFailure> failure;  // ran and failed
};
constexpr auto JsonFields(std::type_identity<AutoBuild>) {
  using A = AutoBuild;
  return std::tuple{json::Field("ran", &A::ran), json::Field("reason", &A::reason),
                    json::Field("message", &A::message), json::Field("success", &A::success),
                    json::OmitEmpty("failure", &A::failure)};
}

// builder::ExecuteBuild with the detected command and a background context.
core::Error BuildWithDetectedCommand(const std::string& root);

// Builds `root` when its output is missing, or when a source is newer than it and the project has
// a build command (output nobody can rebuild is used as it is). `build` null means
// BuildWithDetectedCommand. A failed build gives the AutoBuild together with
// "배포 전 자동 빌드 실패: <build error>" — followed by " (<Korean explanation>)" when the build
// told why — wrapping the build's error, so its sentinels and BuildFailure stay reachable.
core::Partial<AutoBuild> BuildIfStale(const std::string& root, const BuildRunner& build = {});

}  // namespace tavelund::deploy
