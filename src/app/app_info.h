// The build's identity as the interface reads it.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "core/settings.h"

namespace tavelund::app {

struct AppInfo {
  std::string Version{settings::kAppVersion};
  std::string Channel{settings::kReleaseChannel};
  bool TestBuild = settings::kTestBuild;
};

constexpr auto JsonFields(std::type_identity<AppInfo>) {
  return std::tuple{json::Field("version", &AppInfo::Version),
                    json::Field("channel", &AppInfo::Channel),
                    json::Field("testBuild", &AppInfo::TestBuild)};
}

}  // namespace tavelund::app
