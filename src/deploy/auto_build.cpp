/*
 * Runs a project's build when its output is judged stale and reports what happened. BuildIfStale
 * takes the freshness verdict first, then calls the given runner or BuildWithDetectedCommand; a
 * failure returns the record and the error together.
 */
#include "deploy/auto_build.h"

#include "builder/build_runner.h"
#include "builder/freshness.h"

namespace tavelund::deploy {

core::Error BuildWithDetectedCommand(const std::string& root) {
  return builder::ExecuteBuild(core::Context::Background(), root, "").error;
}

core::Partial<AutoBuild> BuildIfStale(const std::string& root, const BuildRunner& build) {
  const builder::BuildFreshness freshness = builder::JudgeBuildFreshness(root);
  if (!freshness.needsBuild) return AutoBuild{};
  // Missing output does not leave here, as there is no old output to use instead.
  if (freshness.reason != builder::kStaleNoOutput && builder::DetectBuildCommand(root).empty()) {
    return AutoBuild{};
  }
  AutoBuild done{.ran = true, .reason = freshness.reason, .message = freshness.message};
  const core::Error failed = build ? build(root) : BuildWithDetectedCommand(root);
  if (!failed) {
    done.success = true;
    return done;
  }
  const builder::BuildFailure* failure = builder::FailureOf(failed);
  if (failure) done.failure = *failure;
  // The explanation is added only when it differs from the error's own text, so the message never
  // says the same thing twice.
  if (failure && !failure->explanation.empty() && failure->explanation != failed.message()) {
    return {done, core::Errorf("배포 전 자동 빌드 실패: {} ({})", failed, failure->explanation)};
  }
  return {done, core::Errorf("배포 전 자동 빌드 실패: {}", failed)};
}

}  // namespace tavelund::deploy
