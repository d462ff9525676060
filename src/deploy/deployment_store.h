// The deployment store: per project, the platform deployments that were published, and per market
// account the registration state of each. One JSON file per user, shared by every editor process
// of that user: a mutex serialises callers inside a process, an advisory lock on a lock file
// beside it serialises processes, and every operation reads the file anew, changes it under both
// locks and replaces it atomically, so no process ever sees a half-written file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/result.h"
#include "core/time.h"
#include "deploy/deploy_result.h"

namespace tavelund::deploy {

inline const core::Error ErrNotPublishedRecord =
    core::Error::Sentinel("ErrNotPublishedRecord", "마켓 등록에 쓸 수 있는 게시 기록이 아닙니다");
inline const core::Error ErrDeploymentNotFound = core::Error::Sentinel("ErrDeploymentNotFound", "배포 기록을 찾지 못했습니다");
inline const core::Error ErrDeploymentStoreTooNew = core::Error::Sentinel("ErrDeploymentStoreTooNew", 
    "더 새 버전의 에디터가 만든 배포 기록입니다. 에디터를 업데이트해 주세요");
inline const core::Error ErrDeploymentStoreBusy = core::Error::Sentinel("ErrDeploymentStoreBusy", 
    "다른 에디터 창이 배포 기록을 쓰고 있습니다. 잠시 뒤 다시 시도해 주세요");

// One market account's registration of one deployment, filled by the market module and stored
// unchanged except UpdatedAt, which the store sets on every write.
struct MarketRegistration {
  std::string State;
  std::string SubmissionID;
  std::string RequestID;
  std::string ArtifactID;
  std::string ArtifactSha256;
  std::string FileName;
  std::int64_t Size = 0;
  std::string UpdatedAt;  // RFC 3339, local offset
  json::Raw Receipt;      // any JSON value, kept verbatim; empty text = none

  bool operator==(const MarketRegistration&) const = default;
};
constexpr auto JsonFields(std::type_identity<MarketRegistration>) {
  using R = MarketRegistration;
  return std::tuple{json::Field("state", &R::State),
                    json::Field("submissionId", &R::SubmissionID),
                    json::Field("requestId", &R::RequestID),
                    json::Field("artifactId", &R::ArtifactID),
                    json::Field("artifactSha256", &R::ArtifactSha256),
                    json::Field("fileName", &R::FileName),
                    json::Field("size", &R::Size),
                    json::Field("updatedAt", &R::UpdatedAt),
                    json::OmitEmpty("receipt", &R::Receipt)};
}

// One published platform deployment, identified inside its project by (AppID, Seq).
struct DeploymentRecord {
  std::string Slug;
  std::int64_t AppID = 0;
  std::int64_t Seq = 0;
  std::string Digest;
  std::string ArtifactSha256;
  std::string URL;
  std::string DeployedAt;  // RFC 3339, local offset, whole seconds
  std::map<std::string, MarketRegistration> Market;  // account → registration

  bool operator==(const DeploymentRecord&) const = default;
};
constexpr auto JsonFields(std::type_identity<DeploymentRecord>) {
  using R = DeploymentRecord;
  return std::tuple{json::Field("slug", &R::Slug),
                    json::Field("appId", &R::AppID),
                    json::Field("seq", &R::Seq),
                    json::Field("digest", &R::Digest),
                    json::Field("artifactSha256", &R::ArtifactSha256),
                    json::Field("url", &R::URL),
                    json::Field("deployedAt", &R::DeployedAt),
                    json::OmitEmpty("market", &R::Market)};
}

// How many records a project keeps; the oldest go first.
inline constexpr std::size_t kMaxDeploymentsPerProject = 20;

class DeploymentStore {
 public:
  using Clock = std::function<core::SystemTime()>;
  // Gets the current registration of one account (none when it has none) and answers the new one
  // (none removes it) or an error, which leaves the file unchanged.
  using RegistrationUpdate = std::function<core::Result<std::optional<MarketRegistration>>(
      std::optional<MarketRegistration>)>;

  // `path` is the JSON file; its lock file is `path` + ".lock". `now` defaults to the system
  // clock; a `lock_timeout` of zero or less means ten seconds.
  explicit DeploymentStore(std::filesystem::path path, Clock now = {},
                           std::chrono::milliseconds lock_timeout = std::chrono::milliseconds(0));

  DeploymentStore(const DeploymentStore&) = delete;
  DeploymentStore& operator=(const DeploymentStore&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Remembers a published platform deploy at the front of its project's list, replacing a record
  // with the same (appId, seq) and its registrations, keeping at most twenty. ErrNotPublishedRecord
  // (nothing written) unless the slug is non-empty and the result is a published "tavelund" result
  // with positive AppID and Seq and non-empty Digest, ArtifactSha256 and URL.
  core::Error Record(std::string_view slug, const DeployResult* result);

  // The project's record with this (appId, seq), or none. Writes nothing (except that a damaged
  // file is moved aside, as by every operation).
  core::Result<std::optional<DeploymentRecord>> Find(std::string_view slug, std::int64_t app_id,
                                                     std::int64_t seq);

  // Changes one account's registration of one record: `update` runs under both locks (it must not
  // use the store) with a copy of the current registration. A registration answered is stored with
  // UpdatedAt = now and returned; none removes the account (and an emptied market map). Errors:
  // "로그인한 계정을 알 수 없습니다" for an empty account, ErrDeploymentNotFound, `update`'s own
  // error, a receipt that is not one JSON value; in each case nothing is written.
  core::Result<std::optional<MarketRegistration>> UpdateRegistration(std::string_view slug,
                                                                     std::int64_t app_id,
                                                                     std::int64_t seq,
                                                                     std::string_view account,
                                                                     const RegistrationUpdate& update);

  // The project's records, newest first (empty for an unknown project). Writes nothing.
  core::Result<std::vector<DeploymentRecord>> List(std::string_view slug);

  // Every operation may also fail with: the folder's creation error; ErrDeploymentStoreBusy when
  // the lock is not obtained in time; a read error; ErrDeploymentStoreTooNew for a file of a newer
  // format (left untouched); "깨진 배포 기록 파일을 옮기지 못했습니다: %w" when a damaged file
  // cannot be moved aside; a write error (the old file intact).

 private:
  using Projects = std::map<std::string, std::vector<DeploymentRecord>>;  // slug → records, newest first

  core::Error WithLock(const std::function<core::Error()>& fn);
  core::Error Mutate(const std::function<core::Error(Projects&)>& fn);
  core::Result<Projects> Load();
  core::Error Save(const Projects& projects);

  std::mutex mu_;
  std::filesystem::path path_;
  Clock now_;
  std::chrono::milliseconds lock_timeout_;
};

// TavelundEditor/deployments.json under the local application-data folder (LOCALAPPDATA first);
// empty when no such folder is known.
std::filesystem::path DefaultDeploymentStorePath();

// The process-wide store over DefaultDeploymentStorePath(), the system clock and the default lock
// wait; made on first use and never replaced.
DeploymentStore& DefaultDeploymentStore();

}  // namespace tavelund::deploy
