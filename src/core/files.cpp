#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/strings.h"

namespace tavelund::core {

namespace fs = std::filesystem;

Error PathError(std::string_view op, const fs::path& path, int err) {
  return Error::WithDetail(fmt::format("{} {}: {}", op, path.string(), ToLowerAscii(std::strerror(err))),
                           PathErrorDetail{err});
}

bool IsNotExist(const Error& err) {
  const auto* detail = As<PathErrorDetail>(err);
  return detail && detail->err == ENOENT;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports a failure (a full disk can show up only here).
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Error WriteAll(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::string> ReadWholeFile(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return PathError("open", path, errno);
  std::string content;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Error WriteWholeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (fd.get() < 0) return PathError("open", path, errno);
  if (Error err = WriteAll(fd.get(), bytes, path)) return err;
  if (fd.Close() != 0) return PathError("close", path, errno);
  return {};
}

Error WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return PathError("open", temp, errno);
  const auto fail = [&](Error err) {
    ::unlink(temp.c_str());
    return err;
  };
  if (::fchmod(fd.get(), mode) != 0) return fail(PathError("chmod", temp, errno));
  if (Error err = WriteAll(fd.get(), bytes, temp)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(PathError("sync", temp, errno));
  if (fd.Close() != 0) return fail(PathError("close", temp, errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(PathError("rename", temp, errno));
  // Make the rename itself durable; failing to sync the folder loses nothing already written.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

Error MakeDirs(const fs::path& path, mode_t mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return PathError("mkdir", path, ENOTDIR);
  }
  const fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (Error err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    // Someone else may have made it in the meantime; that is success.
    if (err == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return PathError("mkdir", path, err);
  }
  return {};
}

}  // namespace tavelund::core
