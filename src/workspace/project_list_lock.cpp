#include "workspace/project_list_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "core/files.h"
#include "workspace/errors.h"

namespace tavelund::workspace {

namespace {

core::Result<core::UniqueFd> OpenLockFile(const std::filesystem::path& list_file) {
  const std::filesystem::path path = ProjectListLock::LockPathOf(list_file);
  TRY(core::MakeDirs(path.parent_path()));
  core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return core::PathError("open", path, errno);
  return fd;
}

// True when taken, false when another open file holds it.
core::Result<bool> TryLock(int fd, const std::filesystem::path& list_file) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return core::PathError("lock", ProjectListLock::LockPathOf(list_file), errno);
  }
  return true;
}

}  // namespace

std::filesystem::path ProjectListLock::LockPathOf(const std::filesystem::path& list_file) {
  std::filesystem::path lock = list_file;
  lock += ".lock";
  return lock;
}

core::Result<ProjectListLock> ProjectListLock::Acquire(const std::filesystem::path& list_file,
                                                       std::chrono::milliseconds timeout) {
  core::UniqueFd fd = TRY(OpenLockFile(list_file));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polling rather than a blocking flock: a blocked flock cannot be given a deadline. Changes of
  // the list take milliseconds, so short naps keep the wait close to the holder's release.
  std::chrono::milliseconds nap(1);
  while (!TRY(TryLock(fd.get(), list_file))) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return ErrProjectListBusy;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(nap, deadline - now));
    nap = std::min(nap * 2, std::chrono::milliseconds(50));
  }
  return ProjectListLock(std::move(fd));
}

core::Result<std::optional<ProjectListLock>> ProjectListLock::TryAcquire(const std::filesystem::path& list_file) {
  core::UniqueFd fd = TRY(OpenLockFile(list_file));
  if (!TRY(TryLock(fd.get(), list_file))) return std::optional<ProjectListLock>();
  return std::optional<ProjectListLock>(ProjectListLock(std::move(fd)));
}

}  // namespace tavelund::workspace
