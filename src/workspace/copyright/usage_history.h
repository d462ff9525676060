// The project's usage history, .oskaro/usage-history.json: the last 100 things the checker did.
#pragma once

#include <string>

#include "core/error.h"

namespace tavelund::workspace::copyright {

inline constexpr std::size_t kUsageHistoryLimit = 100;

// Appends an entry (id "log_<nanoseconds>", timestamp now) and keeps the newest 100. An empty
// root does nothing. A missing or undecodable history counts as empty. The file is replaced
// through a temporary file and a rename, so a crash or a full disk never leaves a cut-off
// history. Every editor process appends under the lock file ".oskaro/usage-history.json.lock", so
// none loses another's entry. Errors: ErrOutsideRoot from the safe-path check,
// core::ErrFileLockBusy, the write's error.
core::Error RecordUsage(const std::string& root, const std::string& file_path,
                        const std::string& action, const std::string& details,
                        const std::string& content_hash);

}  // namespace tavelund::workspace::copyright
