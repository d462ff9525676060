// Whether a project's build output still shows what its sources hold.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::builder {

// Codes of BuildFreshness::reason.
inline constexpr std::string_view kStaleNoOutput = "no-output";
inline constexpr std::string_view kStaleEmptyOutput = "empty-output";
inline constexpr std::string_view kStaleSourceNewer = "source-newer";

struct BuildFreshness {
  bool needsBuild = false;
  std::string reason;     // one of the kStale… codes; "" when the output is current
  std::string message;    // Korean: why the build runs ("" when it need not)
  std::string newerFile;  // source-newer: a "/"-separated source path newer than the output
};
constexpr auto JsonFields(std::type_identity<BuildFreshness>) {
  using F = BuildFreshness;
  return std::tuple{json::Field("needsBuild", &F::needsBuild), json::Field("reason", &F::reason),
                    json::Field("message", &F::message), json::OmitEmpty("newerFile", &F::newerFile)};
}

// Compares modification times without following symbolic links. The output is root/dist; its
// time is that of its newest entry, so files an old build left behind do not make it look stale.
// Sources are every entry below the root except the top-level dist and any node_modules, .git or
// .oskaro folder; folders count too, so a deleted or renamed source file makes the output stale.
// The root folder's own time does not count: the editor creates .oskaro and .git in it. A dist
// that is a link or a file is never reported as needing a build (nothing may write through it).
BuildFreshness JudgeBuildFreshness(const std::string& root);

}  // namespace tavelund::builder
