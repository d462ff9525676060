// What a deploy to any target answers the interface with. A platform result that is published and
// carries the app, the revision and the archive's hash is what the deployment store remembers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "deploy/auto_build.h"

namespace tavelund::deploy {

struct DeployResult {
  bool Success = false;
  bool Published = false;  // equal to Success for every target
  std::string URL;         // platform only
  std::string Target;      // "tavelund", "webhook" or "git"
  std::string Message;     // teacher-facing outcome
  std::int64_t AppID = 0;  // platform, published only
  std::int64_t Seq = 0;
  std::string Digest;
  std::string ArtifactSha256;  // lower-case hex SHA-256 of the uploaded archive bytes
  std::optional<AutoBuild> Build;  // the build run first because the output was missing or stale
};

constexpr auto JsonFields(std::type_identity<DeployResult>) {
  using R = DeployResult;
  return std::tuple{json::Field("success", &R::Success),
                    json::Field("published", &R::Published),
                    json::OmitEmpty("url", &R::URL),
                    json::Field("target", &R::Target),
                    json::Field("message", &R::Message),
                    json::OmitEmpty("appId", &R::AppID),
                    json::OmitEmpty("seq", &R::Seq),
                    json::OmitEmpty("digest", &R::Digest),
                    json::OmitEmpty("artifactSha256", &R::ArtifactSha256),
                    json::OmitEmpty("build", &R::Build)};
}

// The compact JSON object the interface receives.
inline std::string ToJson(const DeployResult& result) { return json::Write(result); }

}  // namespace tavelund::deploy
