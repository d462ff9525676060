/*
 * Keeps the state of an editor update on its way from check through download to installation. An
 * operation begins with Start, which sets the status, clears the last error and the progress, and
 * hands out the feed; failures end in Fail, which records them. A check sets the candidate, a
 * download turns it into a staged path, and an apply hands that path to the feed, downloading
 * first if nothing is staged. mu_ guards this state but is not held during calls to the feed, so
 * getState can answer while a download runs.
 */
#include "modules/upgrade/upgrade_module.h"

#include <iterator>
#include <mutex>
#include <utility>

#include "core/strings.h"

namespace tavelund::modules::upgrade {

namespace {

// These strings reach the interface both as the status and in the manifest's States, so a new one
// must be added to that list as well.
constexpr std::string_view kIdle = "idle";
constexpr std::string_view kChecking = "checking";
constexpr std::string_view kAvailable = "available";
constexpr std::string_view kDownloading = "downloading";
constexpr std::string_view kDownloaded = "downloaded";
constexpr std::string_view kApplying = "applying";
constexpr std::string_view kError = "error";

// The same signed release: the bytes the signature covers and the signature itself.
bool IsSameRelease(const update::Manifest& a, const update::Manifest& b) {
  return a.CanonicalSigningBytes() == b.CanonicalSigningBytes() && a.Signature == b.Signature;
}

}  // namespace

// An empty version becomes the fallback, so the version comparison in DownloadUpdate does not get
// empty text. The body passes the member to the factory because the parameter may have been moved
// from.
Module::Module(std::string current_version, FeedFactory make_feed)
    : current_version_(current_version.empty() ? std::string(kFallbackVersion)
                                               : std::move(current_version)),
      make_feed_(std::move(make_feed)) {
  if (make_feed_) feed_ = make_feed_(current_version_);
}

core::Error Module::Init(const core::Context&) {
  std::unique_lock lock(mu_);
  // A second try for a factory that gave no feed in the constructor; an existing feed is kept.
  // Only the status is reset below, not the candidate or the staged path.
  if (!feed_ && make_feed_) feed_ = make_feed_(current_version_);
  status_ = kIdle;
  return {};
}

kernel::ModuleManifest Module::Manifest() const {
  kernel::ModuleManifest manifest{
      .ID = "upgrade",
      .DisplayName = "업그레이드",
      .Category = "시스템",
      .Description = "타벨룬드 에디터 버전 확인, 업데이트 다운로드 및 무인 설치 관리 서비스",
      // Informative only: no operation demands one of them.
      .Capabilities = std::vector<std::string>{"upgrade:check", "upgrade:download", "upgrade:apply"},
      .MinLauncherVersion = "0.1.0",
      .States = {std::string(kIdle), std::string(kChecking), std::string(kAvailable),
                 std::string(kDownloading), std::string(kDownloaded), std::string(kApplying),
                 std::string(kError)},
      .Icon = "fi fi-rr-refresh",
      .Order = 3,
  };
  // Taken from the table that also dispatches, so the declared operations and the answered ones
  // cannot drift apart.
  manifest.Operations = Operations().Names();
  return manifest;
}

const kernel::OperationTable<Module>& Module::Operations() {
  using kernel::Forgiving;
  using kernel::Row;
  using kernel::Unread;
  // Built on the first call and shared by all instances. checkUpdate and stageUpdate are second
  // names for the rows of checkForUpdates and downloadUpdate.
  static const kernel::OperationTable<Module> table{
      "unknown upgrade operation",
      {
          Row<&Module::GetStateRow>("getState", "", Unread()),
          Row<&Module::CheckRow>("checkForUpdates", "", Unread()),
          Row<&Module::CheckRow>("checkUpdate", "", Unread()),
          Row<&Module::DownloadRow>("downloadUpdate", "", Forgiving()),
          Row<&Module::DownloadRow>("stageUpdate", "", Forgiving()),
          Row<&Module::ApplyRow>("applyUpdate", "", Forgiving()),
      }};
  return table;
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  return Operations().Invoke(*this, ctx, operation, payload);
}

State Module::GetState() const {
  // All fields are copied under one lock, so a reply does not mix two steps of a running
  // operation.
  std::shared_lock lock(mu_);
  return State{.CurrentVersion = current_version_,
               .HasUpdate = candidate_.has_value(),
               .Candidate = candidate_,
               .StagedInstallerPath = staged_installer_path_,
               .Status = status_,
               .LastError = last_error_,
               .DownloadedBytes = downloaded_bytes_,
               .TotalBytes = total_bytes_};
}

// Returns shared ownership, so the feed stays alive while the caller uses it without the lock. The
// result may be null, which callers must check. The candidate and staged path survive the reset.
std::shared_ptr<ReleaseFeed> Module::Start(std::string_view status) {
  std::unique_lock lock(mu_);
  status_ = status;
  last_error_.clear();
  downloaded_bytes_ = 0;
  total_bytes_ = 0;
  return feed_;
}

// Hands the error back so that callers can write `return Fail(...)`. It locks mu_ itself and must
// not be called while the lock is held.
core::Error Module::Fail(core::Error err) {
  std::unique_lock lock(mu_);
  status_ = kError;
  last_error_ = err.message();
  return err;
}

core::Result<update::UpdateCheck> Module::CheckForUpdates(const core::Context& ctx) {
  std::shared_ptr<ReleaseFeed> feed = Start(kChecking);
  if (!feed) return Fail(ErrFeedNotInitialized);
  core::Result<update::UpdateCheck> check = feed->CheckForUpdates(ctx);
  if (!check) return Fail(check.error());
  // Locked only now, after the feed has answered and the last Fail call is past. Finding nothing
  // newer drops the candidate, while a failed check above leaves the earlier one in place.
  std::unique_lock lock(mu_);
  if (check->available) {
    status_ = kAvailable;
    candidate_ = check->manifest;
  } else {
    status_ = kIdle;
    candidate_.reset();
  }
  return check;
}

core::Result<std::string> Module::DownloadUpdate(const core::Context& ctx,
                                                 const std::optional<update::Manifest>& given) {
  std::shared_ptr<ReleaseFeed> feed = Start(kDownloading);
  std::optional<update::Manifest> chosen;
  // Stays true when the caller names no release, so the module's own candidate is used.
  bool given_is_candidate = true;
  {
    // This block has to end before the Fail calls below, which take the same lock.
    std::shared_lock lock(mu_);
    chosen = candidate_;
    if (given && !given->PackageURL.empty()) {
      // Any local process can reach serve mode, and the signature leaves packageUrl and size
      // open: only the release the feed itself fetched and verified is downloaded, with the
      // feed's own copy of those fields.
      given_is_candidate = candidate_ && IsSameRelease(*given, *candidate_);
    }
  }
  if (!feed) return Fail(ErrFeedNotInitialized);
  if (!given_is_candidate) return Fail(ErrNotTheCandidate);
  if (!chosen) return Fail(ErrNothingToDownload);
  // The feed verifies a manifest without the running version, so an older release, validly
  // signed, would pass; from a payload (any local process can reach serve mode) that is a
  // rollback to a version with known faults. Only a newer one is downloaded.
  core::Result<int> newer = update::CompareVersions(chosen->Version, current_version_);
  if (!newer) return Fail(newer.error());
  // With 1.4.0 running, a candidate 1.4.0 compares as 0 and is refused like 1.3.9; 1.4.1 goes on.
  if (*newer <= 0) {
    return Fail(core::Errorf("{}: candidate {} <= current {}", update::ErrDowngrade,
                             chosen->Version, current_version_));
  }
  {
    std::unique_lock lock(mu_);
    // Shows the manifest's size until the feed reports a total of its own.
    total_bytes_ = chosen->Size;
  }
  // The callback takes the lock on each report, so mu_ must be free while the feed downloads.
  auto progress = [this](std::int64_t done, std::int64_t total) {
    std::unique_lock lock(mu_);
    if (status_ != kDownloading) return;  // another operation has taken over the status
    downloaded_bytes_ = done;
    total_bytes_ = total;
  };
  core::Result<std::string> path = feed->DownloadUpdate(ctx, *chosen, progress);
  if (!path) return Fail(path.error());
  std::unique_lock lock(mu_);
  status_ = kDownloaded;
  staged_installer_path_ = *path;
  return path;
}

core::Error Module::ApplyUpdate(const core::Context& ctx, std::string_view installer_path) {
  std::shared_ptr<ReleaseFeed> feed = Start(kApplying);
  std::string staged;
  std::optional<update::Manifest> candidate;
  {
    std::shared_lock lock(mu_);
    staged = staged_installer_path_;
    candidate = candidate_;
  }
  if (!feed) return Fail(ErrFeedNotInitialized);
  // An empty path means the staged file. When nothing is staged, any path given is refused, since
  // it cannot equal the empty one.
  if (!installer_path.empty() && installer_path != staged) {
    return Fail(core::Errorf("{}: {}", ErrNotStagedInstaller, core::Quote(installer_path)));
  }
  std::string path = staged;
  if (path.empty()) {
    if (!candidate) return Fail(ErrNothingToApply);
    // The download applies its own checks to this copy, so a candidate with a package URL is
    // refused if another check has replaced it meanwhile.
    core::Result<std::string> downloaded = DownloadUpdate(ctx, candidate);
    if (!downloaded) {
      // The download has already recorded its own failure; this replaces the message with one that
      // names both.
      return Fail(core::Errorf("{} (auto-download failed: {})", ErrNothingToApply,
                               downloaded.error().message()));
    }
    path = *downloaded;
  }
  if (core::Error err = feed->ApplyUpdate(path)) return Fail(err);
  return {};
}

core::Result<State> Module::GetStateRow(const core::Context&) { return GetState(); }

core::Result<CheckReply> Module::CheckRow(const core::Context& ctx) {
  update::UpdateCheck check = TRY(CheckForUpdates(ctx));
  // The manifest can be moved out because CheckForUpdates has already copied it into the
  // candidate.
  return CheckReply{.available = check.available, .manifest = std::move(check.manifest)};
}

core::Result<DownloadReply> Module::DownloadRow(const core::Context& ctx,
                                                const DownloadRequest& request) {
  return DownloadReply{.installerPath = TRY(DownloadUpdate(ctx, request.manifest))};
}

core::Result<ApplyReply> Module::ApplyRow(const core::Context& ctx, const ApplyRequest& request) {
  // An error leaves the method here, so the reply below is built only after a successful apply.
  TRY(ApplyUpdate(ctx, request.installerPath));
  return ApplyReply{};
}

}  // namespace tavelund::modules::upgrade
