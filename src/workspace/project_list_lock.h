// The lock that serialises changes of projects.json between editor processes: the window,
// serve mode and every `invoke` call are separate processes reading and rewriting one list.
// It is an advisory lock (flock) on "projects.json.lock" beside the list. The lock file is never
// removed: removing it would let two processes lock two different files.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::workspace {

class ProjectListLock {
 public:
  // Waits up to `timeout` for the lock of the list `list_file`, creating the lock file (and its
  // folder) when missing. Errors: ErrProjectListBusy after the wait, "open|mkdir ..." failures.
  static core::Result<ProjectListLock> Acquire(const std::filesystem::path& list_file,
                                               std::chrono::milliseconds timeout);
  // The lock if it is free right now, nothing if another process holds it.
  static core::Result<std::optional<ProjectListLock>> TryAcquire(const std::filesystem::path& list_file);

  // "<list file>.lock"
  static std::filesystem::path LockPathOf(const std::filesystem::path& list_file);

 private:
  explicit ProjectListLock(core::UniqueFd fd) : fd_(std::move(fd)) {}
  core::UniqueFd fd_;  // closing it releases the lock
};

}  // namespace tavelund::workspace
