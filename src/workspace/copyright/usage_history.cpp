#include "workspace/copyright/usage_history.h"

#include <chrono>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "workspace/copyright/provenance.h"
#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

core::Error RecordUsage(const std::string& root, const std::string& file_path,
                        const std::string& action, const std::string& details,
                        const std::string& content_hash) {
  if (root.empty()) return {};
  TRY(harness::EnsureUnderRoot(root, kMetadataFolder));
  harness::RootedFolder folder = TRY(harness::RootedFolder::Open(root));
  const harness::RootedPath metadata = TRY(folder.Locate(kMetadataFolder));
  (void)folder.MakeDirs(metadata);  // a failure shows in the write below

  std::vector<AssetUsageLog> history;
  if (auto text = ReadRegularBeneath(folder, kUsageHistoryFile)) {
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
    history.erase(history.begin(), history.end() - kUsageHistoryLimit);
  }
  const harness::RootedPath target = TRY(folder.Locate(kUsageHistoryFile));
  return folder.ReplaceFile(target, json::Write(history, json::Style::kIndented), 0644);
}

}  // namespace tavelund::workspace::copyright
