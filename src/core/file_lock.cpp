#include "core/file_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "core/files.h"
#include "core/time.h"

namespace tavelund::core {

namespace fs = std::filesystem;

Error LockWithin(int fd, const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Writers hold these locks for milliseconds; short naps keep the wait close to the release and
  // give a waiter a fair chance against processes that take the lock again and again.
  std::chrono::milliseconds nap(1);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return PathError("lock", path, err);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return ErrFileLockBusy;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(nap, deadline - now));
    nap = std::min(nap * 2, std::chrono::milliseconds(10));
  }
}

Result<UniqueFd> AcquireLockFile(const fs::path& lock_path, std::chrono::milliseconds timeout) {
  if (lock_path.native().find('\0') != std::string::npos) return PathError("open", lock_path, EINVAL);
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) return PathError("open", lock_path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return PathError("stat", lock_path, errno);
  if (!S_ISREG(info.st_mode)) return PathError("open", lock_path, EINVAL);
  if (Error err = LockWithin(fd.get(), lock_path, timeout)) return err;
  return fd;
}

fs::path LockFileOf(const fs::path& path) {
  fs::path lock = path;
  lock += ".lock";
  return lock;
}

Result<fs::path> MoveDamagedAside(const fs::path& path, std::chrono::system_clock::time_point now) {
  // Colons are left out of the time: other systems' file managers refuse them in names.
  std::string stamp = FormatRFC3339UTC(now);
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  const std::string base = path.native() + ".damaged-" + stamp;
  fs::path target = base;
  for (int attempt = 1;; ++attempt) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    const int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system that cannot refuse to replace: look first, then rename.
      struct stat info {};
      if (::lstat(target.c_str(), &info) != 0 && errno == ENOENT) {
        if (::rename(path.c_str(), target.c_str()) == 0) return target;
        return PathError("rename", path, errno);
      }
    } else if (err != EEXIST) {
      return PathError("rename", path, err);
    }
    if (attempt > 100) return PathError("rename", path, EEXIST);
    target = base + fmt::format("-{}", attempt);
  }
}

}  // namespace tavelund::core
