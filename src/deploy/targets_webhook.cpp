// The webhook target: a JSON notice about the build output, posted to an address the teacher gave.
#include <fmt/format.h>

#include <optional>

#include "builder/build_runner.h"
#include "core/strings.h"
#include "core/time.h"
#include "deploy/auto_build.h"
#include "deploy/inspect.h"
#include "deploy/targets.h"
#include "harness/outbound_url.h"

namespace tavelund::deploy {

namespace {

constexpr auto kWebhookTimeout = std::chrono::seconds(15);

struct WebhookNotice {
  std::optional<builder::ArtifactSummary> artifacts;  // null when the build output cannot be read
  std::string project;
  std::string timestamp;
};
constexpr auto JsonFields(std::type_identity<WebhookNotice>) {
  return std::tuple{json::Field("artifacts", &WebhookNotice::artifacts),
                    json::Field("project", &WebhookNotice::project),
                    json::Field("timestamp", &WebhookNotice::timestamp)};
}

DeployResult WebhookResult(bool success, std::string message) {
  return {.Success = success,
          .Published = success,
          .Target = std::string(kTargetWebhook),
          .Message = std::move(message)};
}

}  // namespace

core::Partial<DeployResult> DeployWebhook(const core::Context& ctx, const std::string& project_root,
                                          std::string_view webhook_url, std::string_view slug) {
  const std::string url(core::TrimSpace(webhook_url));
  if (core::Error refused = harness::ValidateOutboundURL(url)) {
    return core::Errorf("웹훅 엔드포인트 보안 정책 위반: {}", refused);
  }
  // The notice describes the output the teacher's last saved sources make, as the platform's
  // upload does; a stale output would announce files nobody published.
  core::Partial<AutoBuild> built = BuildIfStale(project_root);
  std::optional<AutoBuild> build;
  if (built.value.ran) build = built.value;
  if (built.error) {
    DeployResult failed = WebhookResult(false, built.error.message());
    failed.Build = build;
    return {failed, built.error};
  }
  TRY(InspectDeployFiles(project_root));

  WebhookNotice notice{.project = std::string(slug),
                       .timestamp = core::FormatRFC3339(std::chrono::system_clock::now())};
  if (core::Result<builder::ArtifactSummary> summary = builder::VerifyArtifacts(project_root)) {
    notice.artifacts = std::move(*summary);
  }
  // Redirects are followed as any client would, but a hop may not lead where the first address
  // could not (a loopback or private address, plain http, a host off the allowed list).
  const core::HttpRequest request{
      .method = "POST",
      .url = url,
      .headers = {{"Content-Type", "application/json"}},
      .body = json::Write(notice),
      .timeout = kWebhookTimeout,
      .redirects = core::RedirectMode::kFollow,
      .vet_redirect = [](std::string_view target) { return harness::ValidateOutboundURL(target); },
      .discard_body = true,
  };
  core::Result<core::HttpResponse> response = core::NewCurlHttpClient()->Do(ctx, request);
  if (!response) {
    DeployResult failed =
        WebhookResult(false, fmt::format("커스텀 웹훅 전송 실패: {}", response.error()));
    failed.Build = build;
    return {failed, response.error()};
  }
  const int status = response->status;
  DeployResult result =
      WebhookResult(status >= 200 && status <= 299, fmt::format("웹훅 응답 코드: {}", status));
  result.Build = build;
  return result;
}

}  // namespace tavelund::deploy
