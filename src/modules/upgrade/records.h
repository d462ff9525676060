// The upgrade module's state record and the requests and replies of its operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "update/manifest.h"

namespace tavelund::modules::upgrade {

// The answer of getState. `downloadedBytes` and `totalBytes` tell a running download's progress
// (total 0: size unknown); both are left out when zero.
struct State {
  std::string CurrentVersion;
  bool HasUpdate = false;
  // The release found by the last successful check. GetState derives HasUpdate from its presence,
  // so the two agree.
  std::optional<update::Manifest> Candidate;
  // Set when a download finishes; empty, and so left out of the JSON, until then.
  std::string StagedInstallerPath;
  std::string Status;
  // Message of the last failure, cleared when the next operation starts.
  std::string LastError;
  std::int64_t DownloadedBytes = 0;
  std::int64_t TotalBytes = 0;
};
// The names here are what the interface reads. An idle module with no candidate, staged file or
// error writes only currentVersion, hasUpdate and status.
constexpr auto JsonFields(std::type_identity<State>) {
  return std::tuple{json::Field("currentVersion", &State::CurrentVersion),
                    json::Field("hasUpdate", &State::HasUpdate),
                    json::OmitEmpty("candidate", &State::Candidate),
                    json::OmitEmpty("stagedInstallerPath", &State::StagedInstallerPath),
                    json::Field("status", &State::Status),
                    json::OmitEmpty("lastError", &State::LastError),
                    json::OmitEmpty("downloadedBytes", &State::DownloadedBytes),
                    json::OmitEmpty("totalBytes", &State::TotalBytes)};
}

// The manifest is written even when nothing is available, so a reader must test `available` first.
struct CheckReply {
  bool available = false;
  update::Manifest manifest;
};
constexpr auto JsonFields(std::type_identity<CheckReply>) {
  return std::tuple{json::Field("available", &CheckReply::available),
                    json::Field("manifest", &CheckReply::manifest)};
}

struct DownloadRequest {
  // Without a manifest, or with one whose package URL is empty, the module downloads its own
  // candidate; otherwise it must be the same release as that candidate.
  std::optional<update::Manifest> manifest;
};
constexpr auto JsonFields(std::type_identity<DownloadRequest>) {
  return std::tuple{json::Field("manifest", &DownloadRequest::manifest)};
}

struct DownloadReply {
  std::string installerPath;
};
constexpr auto JsonFields(std::type_identity<DownloadReply>) {
  return std::tuple{json::Field("installerPath", &DownloadReply::installerPath)};
}

struct ApplyRequest {
  // Empty stands for the staged installer; other text must equal the staged path.
  std::string installerPath;
};
constexpr auto JsonFields(std::type_identity<ApplyRequest>) {
  return std::tuple{json::Field("installerPath", &ApplyRequest::installerPath)};
}

struct ApplyReply {
  // A failed apply returns an error instead of a reply, so a reply always means success.
  bool applied = true;
};
constexpr auto JsonFields(std::type_identity<ApplyReply>) {
  return std::tuple{json::Field("applied", &ApplyReply::applied)};
}

}  // namespace tavelund::modules::upgrade
