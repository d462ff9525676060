// Advisory locks (flock) for files that several editor processes share: the window, serve mode
// and every `invoke` call are separate processes reading and rewriting the same per-user files.
// A lock file is never removed: removing it would let two processes lock two different files.
#pragma once

#include <chrono>
#include <filesystem>

#include "core/error.h"
#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::core {

// What a lock wait gives when another process kept the lock for the whole wait.
inline const Error ErrFileLockBusy =
    Error::Sentinel("ErrFileLockBusy", "다른 편집기 창이 같은 파일을 쓰고 있어 잠시 기다렸지만 끝나지 않았습니다. 잠시 뒤 다시 시도해 주세요");

// Takes an exclusive lock on the open file `fd`, waiting up to `timeout`. Polls rather than
// blocking, since a blocked flock cannot be given a deadline. Errors: ErrFileLockBusy after the
// wait, "lock <path>: ..." for any other failure. `path` only names the file in errors.
Error LockWithin(int fd, const std::filesystem::path& path, std::chrono::milliseconds timeout);

// Opens (creating it, mode 0600, when missing) the lock file `lock_path` and takes its lock
// within `timeout`. A link or anything but a regular file at that place is refused, so nothing
// planted there makes us create or lock another file, or wait on a FIFO. The lock lasts while
// the returned descriptor is open. Errors: as LockWithin, "open <path>: ...".
Result<UniqueFd> AcquireLockFile(const std::filesystem::path& lock_path,
                                 std::chrono::milliseconds timeout);

// "<path>.lock"
std::filesystem::path LockFileOf(const std::filesystem::path& path);

// Renames the damaged file `path` to "<path>.damaged-<UTC time>" (with "-N" added when that
// name is taken), never replacing anything, and gives the new path. Nothing is deleted, so a
// teacher or a newer program can still recover what was in it.
Result<std::filesystem::path> MoveDamagedAside(const std::filesystem::path& path,
                                               std::chrono::system_clock::time_point now);

}  // namespace tavelund::core
