// The build's identity as the interface reads it.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "core/settings.h"
#include "platform/sandbox_status.h"

namespace tavelund::app {

struct AppInfo {
  std::string Version{settings::kAppVersion};
  std::string Channel{settings::kReleaseChannel};
  bool TestBuild = settings::kTestBuild;
  // The protection commands run under, read afresh for each answer (a forced mode can change).
  platform::sandbox::SandboxInfo Sandbox = platform::sandbox::DescribeSandbox();
};

constexpr auto JsonFields(std::type_identity<AppInfo>) {
  return std::tuple{json::Field("version", &AppInfo::Version),
                    json::Field("channel", &AppInfo::Channel),
                    json::Field("testBuild", &AppInfo::TestBuild),
                    json::Field("sandbox", &AppInfo::Sandbox)};
}

}  // namespace tavelund::app
