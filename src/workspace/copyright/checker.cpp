#include "workspace/copyright/checker.h"

#include <algorithm>
#include <chrono>

#include "core/time.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/evaluate.h"
#include "workspace/copyright/manifest.h"
#include "workspace/copyright/provenance.h"
#include "workspace/copyright/usage_history.h"

namespace tavelund::workspace::copyright {

namespace {

// The counts must be final before this is called. The worst finding wins: one flagged file among a
// hundred clean ones gives "flagged".
std::string OverallStatus(const CopyrightStatus& status) {
  if (status.FlaggedFiles > 0) return "flagged";
  if (status.ReviewFiles > 0) return "needs_review";
  if (status.UnverifiedFiles > 0) return "unverified";
  return "clean";
}

}  // namespace

core::Result<CopyrightStatus> DebouncedChecker::CheckCopyright(const core::Context& ctx,
                                                               const std::string& root,
                                                               const std::string& file) {
  core::Result<Manifest> manifest = CalculateManifest(root);
  if (!manifest) return core::Errorf("매니페스트 해시 계산 실패: {}", manifest.error());

  // A placeholder that lets the context outlive the locked block; the derived one replaces it
  // there.
  core::Context check_ctx = core::Context::Background();
  {
    std::lock_guard lock(mu_);
    if (auto previous = cancels_.find(root); previous != cancels_.end() && previous->second) {
      previous->second();
    }
    auto [derived, cancel] = core::WithCancel(ctx);
    check_ctx = std::move(derived);
    cancels_[root] = std::move(cancel);
    if (file.empty()) {
      auto cached = cache_.find(root);
      auto hash = last_hashes_.find(root);
      // A hit needs the stored hash to equal the one just computed, so any change to the manifest
      // hash forces a new evaluation.
      if (cached != cache_.end() && hash != last_hashes_.end() && hash->second == manifest->hash) {
        return cached->second;
      }
    }
  }
  // The one point where cancellation is looked at. A check that gets past it runs to the end even
  // if a newer one cancels it.
  if (check_ctx.Done()) {
    std::lock_guard lock(mu_);
    cancels_.erase(root);
    return ErrCheckCanceled;
  }

  const std::map<std::string, ProvenanceRecord> provenance = LoadProvenance(root);
  CopyrightStatus status;
  for (const auto& [path, hash] : manifest->file_hashes) {
    if (!file.empty() && path != file) continue;
    std::optional<ProvenanceRecord> record;
    if (auto found = provenance.find(path); found != provenance.end()) record = found->second;
    CopyrightFinding finding = evaluateFileCopyright(root, path, hash, record);
    if (finding.Status == "clean") ++status.CleanFiles;
    if (finding.Status == "needs_review") ++status.ReviewFiles;
    if (finding.Status == "flagged") ++status.FlaggedFiles;
    if (finding.Status == "unverified") ++status.UnverifiedFiles;
    status.Findings.push_back(std::move(finding));
  }
  // The manifest's map is already in byte order; sorting keeps that promise explicit.
  std::stable_sort(status.Findings.begin(), status.Findings.end(),
                   [](const CopyrightFinding& a, const CopyrightFinding& b) {
                     return a.FilePath < b.FilePath;
                   });
  status.TotalFiles = static_cast<std::int64_t>(status.Findings.size());
  status.Status = OverallStatus(status);
  status.ManifestHash = manifest->hash;
  status.LastCheckedAt = core::FormatRFC3339Nano(std::chrono::system_clock::now());
  status.IsOffline = true;

  // A single-file result stays out of the cache. Stored under the same root and hash, it would be
  // served to the next whole-project check as if complete.
  if (file.empty()) {
    std::lock_guard lock(mu_);
    last_hashes_[root] = manifest->hash;
    cache_[root] = status;
  }
  (void)RecordUsage(root, "", "check",
                    fmt::format("매니페스트 해시 {} 검사 완료 ({})", manifest->hash.substr(0, 8),
                                status.Status),
                    manifest->hash);
  {
    std::lock_guard lock(mu_);
    cancels_.erase(root);
  }
  return status;
}

// The language runs a local static's initialiser once, even when several threads make the first
// call together.
std::shared_ptr<DebouncedChecker> DefaultCheckerInstance() {
  static const std::shared_ptr<DebouncedChecker> instance = std::make_shared<DebouncedChecker>();
  return instance;
}

}  // namespace tavelund::workspace::copyright
