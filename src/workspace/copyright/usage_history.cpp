/*
 * Adds one entry to a JSON log by rewriting the whole file under a lock. The order matters: the
 * metadata folder must exist before the lock file can be created in it, and the lock must be held
 * before the old history is read. The lock's descriptor lives until the function returns, which is
 * after the replacement.
 */
#include "workspace/copyright/usage_history.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "core/file_lock.h"
#include "core/files.h"
#include "core/json.h"
#include "core/time.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "workspace/copyright/provenance.h"
#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

namespace {
// Longest wait for another process's lock; after that the call fails and no entry is added.
constexpr std::chrono::milliseconds kLockTimeout = std::chrono::seconds(30);
}  // namespace

core::Error RecordUsage(const std::string& root, const std::string& file_path,
                        const std::string& action, const std::string& details,
                        const std::string& content_hash) {
  if (root.empty()) return {};
  TRY(harness::EnsureUnderRoot(root, kMetadataFolder));
  harness::RootedFolder folder = TRY(harness::RootedFolder::Open(root));
  const harness::RootedPath metadata = TRY(folder.Locate(kMetadataFolder));
  (void)folder.MakeDirs(metadata);  // a failure shows in the write below

  // Checks in other editor processes append to the same history: each read-modify-write holds
  // the lock file beside it, so none is lost to another's stale copy.
  const harness::RootedPath lock_path = TRY(folder.Locate(core::LockFileOf(std::string(kUsageHistoryFile)).string()));
  // The lock is a separate file because each save puts a new file in the history's place, and a
  // lock on the old one would no longer exclude anybody.
  core::UniqueFd lock = TRY(folder.OpenAt(lock_path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat info {};
  if (::fstat(lock.get(), &info) != 0) return core::PathError("stat", lock_path.absolute, errno);
  if (!S_ISREG(info.st_mode)) return core::PathError("open", lock_path.absolute, EINVAL);
  TRY(core::LockWithin(lock.get(), lock_path.absolute, kLockTimeout));

  std::vector<AssetUsageLog> history;
  if (auto text = ReadRegularBeneath(folder, kUsageHistoryFile)) {
    // Drops whatever was decoded before the error, so the new log starts with the entry below.
    if (json::Read(*text, history)) history.clear();
  }
  const auto now = std::chrono::system_clock::now();
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  history.push_back({.ID = fmt::format("log_{}", nanos),
                     .Timestamp = core::FormatRFC3339Nano(now),
                     .FilePath = file_path,
                     .Action = action,
                     .Details = details,
                     .ContentHash = content_hash});
  if (history.size() > kUsageHistoryLimit) {
    // Erases from the oldest end: 100 stored entries plus the new one make 101, so the first goes.
    history.erase(history.begin(), history.end() - kUsageHistoryLimit);
  }
  const harness::RootedPath target = TRY(folder.Locate(kUsageHistoryFile));
  return folder.ReplaceFile(target, json::Write(history, json::Style::kIndented), 0644);
}

}  // namespace tavelund::workspace::copyright
