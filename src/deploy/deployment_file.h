// The deployment store's file underneath its operations: the lock between processes, reading
// with the damaged-file rules, and the atomic replacement. Used only by deployment_store.cpp.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/result.h"
#include "core/time.h"
#include "core/unique_fd.h"
#include "deploy/deployment_store.h"

namespace tavelund::deploy::deployment_file {

using Projects = std::map<std::string, std::vector<DeploymentRecord>>;

// The largest file read; anything bigger cannot have been written by the store and is treated as
// damaged (moved aside, so nothing is lost).
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// Takes an exclusive advisory lock (flock) on `lock_path`, creating it (0600) when needed and
// never removing it; tries again every 50 ms until `timeout` has passed. The lock lasts while the
// returned descriptor is open, and dies with the process. Any failure gives ErrDeploymentStoreBusy.
core::Result<core::UniqueFd> AcquireLock(const std::filesystem::path& lock_path,
                                         std::chrono::milliseconds timeout);

// The projects in `path`: empty for a missing, blank or `null` file; ErrDeploymentStoreTooNew
// for a newer format (file untouched); a damaged file (undecodable, version 0 or less, not a
// regular file, a link, too big) is renamed to CorruptFileName(path, now) and read as empty.
core::Result<Projects> Load(const std::filesystem::path& path, core::SystemTime now);

// The file's text: version 1, two-space indentation, no trailing newline.
std::string Encode(const Projects& projects);

// Replaces `path` by `bytes` through a new temporary file beside it (0600), flushed to disk and
// renamed over it; the folder is flushed too. On failure the temporary is removed and the old file
// stays intact. Temporaries left by a writer that died are removed first (call under the lock).
core::Error Save(const std::filesystem::path& path, std::string_view bytes);

// "<path>.corrupt-YYYYMMDDTHHMMSS.nnnnnnnnn" in local time.
std::filesystem::path CorruptFileName(const std::filesystem::path& path, core::SystemTime now);

}  // namespace tavelund::deploy::deployment_file
