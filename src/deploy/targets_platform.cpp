// The platform target: inspect, pack, upload the archive into the chosen app, read the verdict.
#include <fmt/format.h>

#include "deploy/auto_build.h"
#include "deploy/device_token.h"
#include "deploy/inspect.h"
#include "deploy/package.h"
#include "deploy/targets.h"
#include "deploy/targets_platform_rules.h"
#include "harness/audit_log.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::deploy {

namespace {

constexpr auto kPlatformTimeout = std::chrono::seconds(30);

DeployResult PlatformResult(std::string message) {
  return {.Target = std::string(kTargetTavelund), .Message = std::move(message)};
}

}  // namespace

core::Partial<DeployResult> DeployTavelund(const core::Context& ctx,
                                           const std::string& project_root,
                                           std::string_view device_token, std::string_view slug,
                                           std::span<const std::int64_t> app_ids) {
  // Time-out and redirect rule travel with each request (deployTavelundWithClient sets them).
  std::shared_ptr<core::HttpClient> client = core::NewCurlHttpClient();
  return deployTavelundWithClient(ctx, project_root, device_token, slug, *client, app_ids);
}

core::Partial<DeployResult> deployTavelundWithClient(const core::Context& ctx,
                                                     const std::string& project_root,
                                                     std::string_view device_token,
                                                     std::string_view slug,
                                                     core::HttpClient& client,
                                                     std::span<const std::int64_t> app_ids) {
  const std::string token = TRY(ResolvePlatformToken(device_token));
  // Built before the inspection, so neither reads an output older than the teacher's last edit.
  core::Partial<AutoBuild> built = BuildIfStale(project_root);
  std::optional<AutoBuild> build;
  if (built.value.ran) build = built.value;
  if (built.error) {
    DeployResult failed = PlatformResult(built.error.message());
    failed.Build = build;
    return {failed, built.error};
  }
  if (core::Error refused = InspectDeployFiles(project_root)) {
    DeployResult result = PlatformResult(refused.message());
    result.Build = build;
    return {result, refused};
  }
  std::string archive = TRY(PackageDistToZip(project_root));
  // Only now: a teacher who forgot to pick an app still gets the build and the inspection.
  if (app_ids.size() != 1 || app_ids[0] <= 0) return ErrNoAppChosen;
  const std::int64_t app_id = app_ids[0];
  const std::string url = TRY(PlatformDeployURL(app_id, slug));

  const core::HttpRequest request{
      .method = "POST",
      .url = url,
      .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "application/zip"}},
      .body = std::move(archive),
      .timeout = kPlatformTimeout,
      .redirects = core::RedirectMode::kRefuse,
  };
  // The audit log is best effort: a failing log never blocks a deploy.
  (void)harness::RecordAuditEvent(
      slug, "deploy", fmt::format("프로젝트 {} 배포 시도 (토큰: {})", slug, MaskDeviceToken(token)),
      true, "user");

  core::Result<core::HttpResponse> response = client.Do(ctx, request);
  if (!response) {
    return {PlatformResult(fmt::format("tavelund 배포 요청에 실패했습니다: {}", response.error())),
            response.error()};
  }
  PlatformDeployReply reply;
  if (core::Error err = json::Read(response->body, reply)) {
    return {PlatformResult(fmt::format("tavelund 응답을 해석하지 못했습니다: {}", err)), err};
  }
  const PlatformOutcome outcome = JudgePlatformReply(response->status, reply);
  DeployResult result = PlatformResult(outcome.message);
  result.Build = build;
  result.Success = result.Published = outcome.published;
  if (outcome.published) {
    result.URL = reply.url;
    result.AppID = app_id;
    result.Seq = reply.revision.seq;
    result.Digest = reply.revision.digest;
    result.ArtifactSha256 = workspace::copyright::CalculateFileHash(request.body);
  }
  return result;
}

}  // namespace tavelund::deploy
