// The upgrade module (module id "upgrade"): self-update through the kernel. It keeps one small
// state record (status, candidate manifest, staged installer, last error, download progress)
// that the interface polls with getState; the release logic is the update feed's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "kernel/manifest.h"
#include "kernel/module.h"
#include "kernel/operation_table.h"
#include "modules/upgrade/records.h"
#include "modules/upgrade/release_feed.h"
#include "update/manifest.h"

namespace tavelund::modules::upgrade {

inline const core::Error ErrFeedNotInitialized = core::Error::Sentinel("ErrFeedNotInitialized", "update feed not initialized");
inline const core::Error ErrNothingToDownload =
    core::Error::Sentinel("ErrNothingToDownload", "no update manifest available to download");
inline const core::Error ErrNothingToApply =
    core::Error::Sentinel("ErrNothingToApply", "no staged installer available to apply");
// An installer path the module did not stage itself: any local process can reach serve mode, so
// a path from a payload is never handed on unless it is the staged download.
inline const core::Error ErrNotStagedInstaller =
    core::Error::Sentinel("ErrNotStagedInstaller", "installer path is not the staged update");

// A manifest from a payload that is not the candidate the feed fetched and verified itself: its
// unsigned fields (packageUrl, size) could name any address.
inline const core::Error ErrNotTheCandidate = core::Error::Sentinel("ErrNotTheCandidate", 
    "요청한 업데이트 정보가 확인된 최신 릴리스와 다릅니다. 업데이트 확인을 다시 해 주세요");

// Creates the feed for a running version; may give null (the module then answers
// ErrFeedNotInitialized until Init creates one).
using FeedFactory = std::function<std::unique_ptr<ReleaseFeed>(const std::string& version)>;

// The version assumed when none is given.
inline constexpr std::string_view kFallbackVersion = "0.1.96";

class Module final : public kernel::Module {
 public:
  // `current_version` empty means kFallbackVersion. The feed is made at once; status "idle".
  Module(std::string current_version, FeedFactory make_feed);

  // Makes the feed if there is none yet and sets status "idle"; never fails.
  core::Error Init(const core::Context& ctx) override;

  // The operations table; payloads are read forgivingly (blank, non-JSON or wrong-typed payloads
  // count as empty). Unknown names: "unknown upgrade operation: <name>".
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;

  kernel::ModuleManifest Manifest() const override;

  static const kernel::OperationTable<Module>& Operations();

  // A copy of the state; hasUpdate exactly when a candidate is held.
  State GetState() const;

  // Status "checking", then "available" (the manifest becomes the candidate) or "idle" (the
  // candidate is dropped). A failure sets "error" and keeps the old candidate.
  core::Result<update::UpdateCheck> CheckForUpdates(const core::Context& ctx);

  // Status "downloading", then "downloaded" with the staged path. The manifest used is always the
  // candidate: a `given` one that names a package URL must be that candidate (same signed bytes
  // and signature), else ErrNotTheCandidate. ErrFeedNotInitialized, ErrNothingToDownload,
  // update::ErrDowngrade
  // (or ErrInvalidSemVer) for a version not newer than the running one, or the feed's error set
  // status "error".
  core::Result<std::string> DownloadUpdate(const core::Context& ctx,
                                           const std::optional<update::Manifest>& given);

  // Status "applying". The path is `installer_path` or, when empty, the staged one; with neither
  // but a candidate, the candidate is downloaded first. ErrFeedNotInitialized, ErrNothingToApply
  // (wrapped with the auto-download's failure when that failed), ErrNotStagedInstaller for a
  // path other than the staged download, or the feed's error, each setting status "error". On
  // success the status is left as it is.
  core::Error ApplyUpdate(const core::Context& ctx, std::string_view installer_path);

 private:
  core::Result<State> GetStateRow(const core::Context&);
  core::Result<CheckReply> CheckRow(const core::Context&);
  core::Result<DownloadReply> DownloadRow(const core::Context&, const DownloadRequest&);
  core::Result<ApplyReply> ApplyRow(const core::Context&, const ApplyRequest&);

  // Sets `status`, clears lastError and the progress; gives the feed (null when there is none).
  std::shared_ptr<ReleaseFeed> Start(std::string_view status);
  // Status "error" with `err` as lastError; returns `err`.
  core::Error Fail(core::Error err);

  const std::string current_version_;
  const FeedFactory make_feed_;

  mutable std::shared_mutex mu_;  // guards everything below
  std::shared_ptr<ReleaseFeed> feed_;
  std::optional<update::Manifest> candidate_;
  std::string staged_installer_path_;
  std::string status_ = "idle";
  std::string last_error_;
  std::int64_t downloaded_bytes_ = 0;
  std::int64_t total_bytes_ = 0;
};

// Registers the module, with the running version and the real update feed, on the kernel.
void Register();

}  // namespace tavelund::modules::upgrade
