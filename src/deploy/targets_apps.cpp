// The teacher's apps on the platform, for choosing where a deploy goes.
#include <fmt/format.h>

#include "core/settings.h"
#include "deploy/targets.h"
#include "deploy/targets_platform_rules.h"

namespace tavelund::deploy {

namespace {

constexpr std::size_t kAppListLimit = 1 << 20;

struct AppList {
  std::vector<CloudApp> apps;
};
constexpr auto JsonFields(std::type_identity<AppList>) {
  return std::tuple{json::Field("apps", &AppList::apps)};
}

}  // namespace

core::Partial<std::vector<CloudApp>> ListCloudApps(const core::Context& ctx,
                                                   std::string_view device_token) {
  const std::string token = TRY(ResolvePlatformToken(device_token));
  // The built-in origin is ours; no outbound check is asked for it.
  const core::HttpRequest request{
      .url = std::string(settings::kPlatformOrigin) + "/api/launcher/apps",
      .headers = {{"Authorization", "Bearer " + token}},
      .timeout = std::chrono::seconds(30),
      .redirects = core::RedirectMode::kRefuse,
      .body_limit = kAppListLimit,
  };
  core::Result<core::HttpResponse> response = core::NewCurlHttpClient()->Do(ctx, request);
  if (!response) return response.error();
  if (response->status != 200) return core::Errorf("앱 목록 요청 실패 ({})", response->status);
  AppList list;
  core::Error err = json::Read(response->body, list);
  return {std::move(list.apps), err};
}

}  // namespace tavelund::deploy
