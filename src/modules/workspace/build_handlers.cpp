// Builds of a project: the suggested command, the run with its output, and the build output.
#include "builder/build_runner.h"
#include "builder/freshness.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

core::Result<DetectedBuild> Module::DetectBuild(const core::Context&, const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return DetectedBuild{builder::DetectBuildCommand(root)};
}

// A failed build answers its result (the output the teacher needs to see) beside the error; with
// no result at all (nothing to run) the text is null.
core::Partial<std::optional<builder::BuildResult>> Module::RunBuild(const core::Context& ctx,
                                                                    const BuildRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return builder::ExecuteBuild(ctx, root, request.command, {.approved = request.approved});
}

core::Result<builder::ArtifactSummary> Module::GetArtifacts(const core::Context&,
                                                            const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  return builder::VerifyArtifacts(root);
}

core::Result<builder::BuildFreshness> Module::BuildFreshness(const core::Context&,
                                                            const RootRequest& request) {
  const std::string root = TRY(resolveRoot(request.slug, request.root));
  builder::BuildFreshness freshness = builder::JudgeBuildFreshness(root);
  // Output nothing can rebuild is what gets published; a build would only fail.
  if (freshness.needsBuild && freshness.reason != builder::kStaleNoOutput &&
      builder::DetectBuildCommand(root).empty()) {
    return builder::BuildFreshness{};
  }
  return freshness;
}

}  // namespace tavelund::modules::workspace
