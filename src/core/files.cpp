#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/strings.h"
#include "core/unique_fd.h"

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

constexpr std::string_view kTempInfix = ".tmp-";

bool HasNul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

// The path as an error message may print it: a NUL shows as "\0".
fs::path Printable(const fs::path& path) {
  std::string text = path.native();
  for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
    text.replace(at, 1, "\\0");
  }
  return text;
}

Error NulPathError(std::string_view op, const fs::path& path) { return PathError(op, Printable(path), EINVAL); }

}  // namespace

Error WriteAllTo(int fd, std::string_view bytes, const fs::path& path) {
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

Result<std::string> ReadUpTo(int fd, std::size_t limit, const fs::path& path) {
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    content.reserve(std::min(static_cast<std::size_t>(info.st_size), limit) + 1);
  }
  char buffer[64 * 1024];
  while (content.size() <= limit) {
    const std::size_t want = std::min(sizeof buffer, limit + 1 - content.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("read", path, errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

Result<std::string> ReadWholeFile(const fs::path& path) {
  if (HasNul(path)) return NulPathError("open", path);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return PathError("open", path, errno);
  return ReadUpTo(fd.get(), std::string().max_size() - 1, path);
}

Error WriteWholeFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd.valid()) return PathError("open", path, errno);
  if (Error err = WriteAllTo(fd.get(), bytes, path)) return err;
  if (fd.Close() != 0) return PathError("close", path, errno);
  return {};
}

Error CreateNewFile(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid()) return PathError("open", path, errno);
  if (Error err = WriteAllTo(fd.get(), bytes, path)) return err;
  if (fd.Close() != 0) return PathError("close", path, errno);
  return {};
}

Error WriteFileAtomic(const fs::path& path, std::string_view bytes, mode_t mode) {
  if (HasNul(path)) return NulPathError("open", path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string temp =
      (folder / ("." + path.filename().string() + std::string(kTempInfix) + "XXXXXX")).string();
  UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return PathError("open", temp, errno);
  const auto fail = [&](Error err) {
    ::unlink(temp.c_str());
    return err;
  };
  if (::fchmod(fd.get(), mode) != 0) return fail(PathError("chmod", temp, errno));
  if (Error err = WriteAllTo(fd.get(), bytes, temp)) return fail(err);
  if (::fsync(fd.get()) != 0) return fail(PathError("sync", temp, errno));
  if (fd.Close() != 0) return fail(PathError("close", temp, errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(PathError("rename", temp, errno));
  // Make the rename itself durable; failing to sync the folder loses nothing already written.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return {};
}

Error RemoveAtomicWriteLeftovers(const fs::path& path) {
  if (HasNul(path)) return NulPathError("open", path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string prefix = "." + path.filename().string() + std::string(kTempInfix);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno == ENOENT ? Error() : PathError("open", folder, errno);
  DIR* listing = ::fdopendir(dir.get());
  if (listing == nullptr) return PathError("open", folder, errno);
  dir.Release();  // closedir closes it
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix)) leftovers.emplace_back(name);
  }
  Error first;
  for (const std::string& name : leftovers) {
    if (::unlinkat(::dirfd(listing), name.c_str(), 0) != 0 && errno != ENOENT && !first) {
      first = PathError("remove", folder / name, errno);
    }
  }
  ::closedir(listing);
  return first;
}

Error MakeDirs(const fs::path& path, mode_t mode) {
  if (HasNul(path)) return NulPathError("mkdir", path);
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
