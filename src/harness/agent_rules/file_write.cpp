/*
 * Creates folder chains and writes whole files through plain POSIX calls, turning a failed call
 * into an error that names the operation, the path and the system's reason.
 */
#include "harness/agent_rules/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace tavelund::harness {

namespace {

core::Error OsError(std::string_view op, const std::string& path, int err) {
  return core::Error::New(fmt::format("{} {}: {}", op, path, std::strerror(err)));
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Works from the top down by recursion: for /a/b/c it first ensures /a/b, which in turn ensures
// /a. The test slash > 0 ends the climb below the root.
core::Error MakeDirs(const std::string& dir) {
  if (dir.empty() || IsDir(dir)) return {};
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (core::Error err = MakeDirs(dir.substr(0, slash))) return err;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    // Copied at once, since the stat in IsDir may overwrite errno.
    const int err = errno;
    // Another writer may have made it meanwhile; only a folder counts as success.
    if (err == EEXIST && IsDir(dir)) return {};
    return OsError("mkdir", dir, err);
  }
  return {};
}

core::Error WriteFileBytes(const std::string& path, std::string_view bytes, mode_t mode,
                           ModeRule rule) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return OsError("open", path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return OsError("write", path, err);
    }
    // write may take fewer bytes than offered; the next round goes on from there.
    done += static_cast<std::size_t>(n);
  }
  // open applies the umask and ignores mode for an existing file, so kExact sets the bits
  // explicitly.
  if (rule == ModeRule::kExact && ::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    return OsError("chmod", path, err);
  }
  if (::close(fd) != 0) return OsError("close", path, errno);
  return {};
}

}  // namespace tavelund::harness
