/*
 * Runs each store operation as one locked pass over the whole file, keeping no records in memory
 * between calls. Record and UpdateRegistration go through Mutate, which loads the projects, lets a
 * callback change them and saves the result; Find and List use WithLock and Load and have no save
 * step. An error from the callback ends Mutate before the save, so nothing is written. Callbacks
 * run with the mutex and the file lock held, and the mutex is not recursive, so a callback must
 * not call an operation of the same store.
 */
#include "deploy/deployment_store.h"

#include <algorithm>
#include <utility>

#include "core/files.h"
#include "core/json_value.h"
#include "core/paths.h"
#include "core/unique_fd.h"
#include "deploy/deployment_file.h"

namespace tavelund::deploy {

namespace fs = std::filesystem;

namespace {

constexpr auto kDefaultLockTimeout = std::chrono::seconds(10);

const core::Error ErrNoAccount = core::Error::Sentinel("ErrNoAccount", "로그인한 계정을 알 수 없습니다");
const core::Error ErrNoStoreFolder = core::Error::Sentinel("ErrNoStoreFolder", "배포 기록을 둘 폴더를 알 수 없습니다");

// The null test stands before the member reads because && stops at the first false operand.
bool IsRecordable(std::string_view slug, const DeployResult* result) {
  return !slug.empty() && result != nullptr && result->Published && result->Target == "tavelund" &&
         result->AppID > 0 && result->Seq > 0 && !result->Digest.empty() && !result->ArtifactSha256.empty() &&
         !result->URL.empty();
}

// Looks up with find, since operator[] would add an empty project for an unknown slug. The pointer
// leads into `projects`, so callers take what they need before that map goes away.
std::vector<DeploymentRecord>* FindProject(deployment_file::Projects& projects, std::string_view slug) {
  auto it = projects.find(std::string(slug));
  return it == projects.end() ? nullptr : &it->second;
}

// Accepts null so that the result of FindProject can be passed straight in; an unknown project and
// an unknown record then look the same to the caller.
DeploymentRecord* FindRecord(std::vector<DeploymentRecord>* records, std::int64_t app_id, std::int64_t seq) {
  if (records == nullptr) return nullptr;
  auto it = std::ranges::find_if(*records, [&](const DeploymentRecord& r) { return r.AppID == app_id && r.Seq == seq; });
  return it == records->end() ? nullptr : &*it;
}

}  // namespace

// An empty std::function throws when called, so a missing clock is replaced here and the other
// methods can call now_ without a check.
DeploymentStore::DeploymentStore(fs::path path, Clock now, std::chrono::milliseconds lock_timeout)
    : path_(std::move(path)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })),
      lock_timeout_(lock_timeout > std::chrono::milliseconds::zero()
                        ? lock_timeout
                        : std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultLockTimeout)) {}

core::Error DeploymentStore::WithLock(const std::function<core::Error()>& fn) {
  // The mutex comes first so that threads of one process queue here instead of polling for the
  // file lock against each other. Time spent waiting here does not count towards lock_timeout_.
  std::lock_guard guard(mu_);
  // Without this check an empty path would put a file named ".lock" in the current directory.
  if (path_.empty()) return ErrNoStoreFolder;
  TRY(core::MakeDirs(path_.parent_path(), 0700));
  // The lock sits on a separate file because Save renames a new file over path_, which would leave
  // a lock on the data file attached to the replaced one. The folder must exist by now, as the
  // lock file is created in it.
  core::UniqueFd lock = TRY(deployment_file::AcquireLock(path_.native() + ".lock", lock_timeout_));
  return fn();  // the lock goes when `lock` closes
}

core::Result<DeploymentStore::Projects> DeploymentStore::Load() { return deployment_file::Load(path_, now_()); }

core::Error DeploymentStore::Save(const Projects& projects) {
  return deployment_file::Save(path_, deployment_file::Encode(projects));
}

core::Error DeploymentStore::Mutate(const std::function<core::Error(Projects&)>& fn) {
  return WithLock([&]() -> core::Error {
    // Loading under the lock picks up what other processes saved since the last call; a copy read
    // earlier would overwrite their changes.
    Projects projects = TRY(Load());
    TRY(fn(projects));
    return Save(projects);
  });
}

core::Error DeploymentStore::Record(std::string_view slug, const DeployResult* result) {
  if (!IsRecordable(slug, result)) return ErrNotPublishedRecord;
  return Mutate([&](Projects& projects) -> core::Error {
    DeploymentRecord fresh{.Slug = std::string(slug),
                           .AppID = result->AppID,
                           .Seq = result->Seq,
                           .Digest = result->Digest,
                           .ArtifactSha256 = result->ArtifactSha256,
                           .URL = result->URL,
                           .DeployedAt = core::FormatRFC3339(now_()),
                           .Market = {}};
    std::vector<DeploymentRecord>& records = projects[std::string(slug)];
    std::vector<DeploymentRecord> updated;
    updated.reserve(std::min(records.size() + 1, kMaxDeploymentsPerProject));
    updated.push_back(std::move(fresh));
    for (DeploymentRecord& old : records) {
      // With 20 old records and a new revision, the fresh one and the first 19 old ones fill the
      // list and the last is dropped. If one of the 20 is the same revision, it is skipped and the
      // other 19 all stay.
      if (updated.size() == kMaxDeploymentsPerProject) break;
      if (old.AppID == result->AppID && old.Seq == result->Seq) continue;
      updated.push_back(std::move(old));
    }
    records = std::move(updated);
    return {};
  });
}

core::Result<std::optional<DeploymentRecord>> DeploymentStore::Find(std::string_view slug, std::int64_t app_id,
                                                                    std::int64_t seq) {
  std::optional<DeploymentRecord> found;
  const core::Error err = WithLock([&]() -> core::Error {
    Projects projects = TRY(Load());
    // The record is moved out because `projects` is local to the callback and ends with it.
    if (DeploymentRecord* record = FindRecord(FindProject(projects, slug), app_id, seq)) found = std::move(*record);
    return {};
  });
  if (err) return err;
  return found;
}

core::Result<std::optional<MarketRegistration>> DeploymentStore::UpdateRegistration(
    std::string_view slug, std::int64_t app_id, std::int64_t seq, std::string_view account,
    const RegistrationUpdate& update) {
  if (account.empty()) return ErrNoAccount;
  std::optional<MarketRegistration> outcome;
  const core::Error err = Mutate([&](Projects& projects) -> core::Error {
    DeploymentRecord* record = FindRecord(FindProject(projects, slug), app_id, seq);
    if (record == nullptr) return ErrDeploymentNotFound;
    const std::string key(account);
    std::optional<MarketRegistration> current;
    if (auto it = record->Market.find(key); it != record->Market.end()) current = it->second;
    std::optional<MarketRegistration> next = TRY(update(std::move(current)));
    if (!next) {
      record->Market.erase(key);
      // Returning success still lets Mutate save, so removing an account that had no registration
      // rewrites the file as well.
      outcome.reset();
      return {};
    }
    // A receipt that is not one JSON value would be written as null; refuse it instead so the
    // caller learns its receipt was not kept.
    if (!next->Receipt.text.empty()) {
      if (core::Result<json::Value> parsed = json::Parse(next->Receipt.text); !parsed) {
        return core::Errorf("마켓 접수 내용을 배포 기록에 저장할 수 없습니다: {}", parsed.error());
      }
    }
    // Stamped after `update` has run, so a time set by the callback is overwritten.
    next->UpdatedAt = core::FormatRFC3339(now_());
    record->Market[key] = *next;
    outcome = std::move(next);
    return {};
  });
  // `outcome` is filled before Mutate saves, so the error must be checked first; otherwise a
  // failed save would be reported as a stored registration.
  if (err) return err;
  return outcome;
}

core::Result<std::vector<DeploymentRecord>> DeploymentStore::List(std::string_view slug) {
  std::vector<DeploymentRecord> records;
  const core::Error err = WithLock([&]() -> core::Error {
    Projects projects = TRY(Load());
    if (std::vector<DeploymentRecord>* found = FindProject(projects, slug)) records = std::move(*found);
    return {};
  });
  if (err) return err;
  return records;
}

fs::path DefaultDeploymentStorePath() {
  const fs::path base = core::LocalAppDataDir();
  // An empty path is passed on as it is, and WithLock turns it into ErrNoStoreFolder at the first
  // operation.
  if (base.empty()) return {};
  return base / "TavelundEditor" / "deployments.json";
}

DeploymentStore& DefaultDeploymentStore() {
  // Never destroyed: a module request may still be using it while the process exits.
  static DeploymentStore* const store = new DeploymentStore(DefaultDeploymentStorePath());
  return *store;
}

}  // namespace tavelund::deploy
