#include "core/beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>

#include "core/unique_fd.h"

#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace tavelund::core {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

void SplitInto(std::string_view path, std::deque<std::string>& out, bool at_front) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (at_front) {
    out.insert(out.begin(), names.begin(), names.end());
  } else {
    out.insert(out.end(), names.begin(), names.end());
  }
}

bool IsSymlinkAt(int dir_fd, const std::string& name) {
  struct stat info {};
  return ::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Puts the link's target in front of the names still to walk. -errno on failure.
int SpliceLink(int dir_fd, const std::string& name, std::deque<std::string>& pending, int& links) {
  if (++links > kMaxLinks) return -ELOOP;
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(dir_fd, name.c_str(), target.data(), target.size());
  if (n < 0) return -errno;
  if (static_cast<std::size_t>(n) == target.size()) return -ENAMETOOLONG;
  target.resize(static_cast<std::size_t>(n));
  if (target.empty()) return -ENOENT;
  if (target.front() == '/') return -EXDEV;
  SplitInto(target, pending, /*at_front=*/true);
  return 0;
}

// Folders on the way are opened only to look names up in them.
constexpr int kLookupFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int WalkBeneath(int dir_fd, std::string_view relative, int flags, mode_t mode) {
  if (!relative.empty() && relative.front() == '/') return -EXDEV;
  std::vector<UniqueFd> folders;  // the folders walked into; empty while at `dir_fd`
  const auto current = [&] { return folders.empty() ? dir_fd : folders.back().get(); };
  std::deque<std::string> pending;
  SplitInto(relative, pending, /*at_front=*/false);
  int links = 0;
  while (true) {
    while (!pending.empty() && (pending.front().empty() || pending.front() == ".")) pending.pop_front();
    if (pending.empty()) {
      const int fd = ::openat(current(), ".", flags | O_CLOEXEC, mode);
      return fd >= 0 ? fd : -errno;
    }
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (folders.empty()) return -EXDEV;
      folders.pop_back();
      continue;
    }
    if (!pending.empty()) {
      const int fd = ::openat(current(), name.c_str(), kLookupFlags);
      if (fd >= 0) {
        folders.emplace_back(fd);
        continue;
      }
      const int err = errno;
      if (!IsSymlinkAt(current(), name)) return -err;
      if (const int rc = SpliceLink(current(), name, pending, links); rc < 0) return rc;
      continue;
    }
    const int fd = ::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    const int err = errno;
    // The kernel follows no link where the caller said O_NOFOLLOW, nor where O_CREAT | O_EXCL
    // must make a new file; neither does the walk.
    const bool exclusive = (flags & O_CREAT) && (flags & O_EXCL);
    if ((flags & O_NOFOLLOW) || exclusive || !IsSymlinkAt(current(), name)) return -err;
    if (const int rc = SpliceLink(current(), name, pending, links); rc < 0) return rc;
  }
}

#ifdef __linux__
// -ENOSYS (or -EPERM) when the kernel will not run openat2 at all.
int KernelOpenBeneath(int dir_fd, const std::string& relative, int flags, mode_t mode) {
  struct open_how how {};
  how.flags = static_cast<__u64>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // EAGAIN: a rename elsewhere raced a ".." in the lookup; the kernel asks for another try.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dir_fd, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != EAGAIN && errno != EINTR) return -errno;
  }
  return -EAGAIN;
}
#endif

}  // namespace

int OpenBeneath(int dir_fd, std::string_view relative, int flags, mode_t mode,
                BeneathResolver resolver) {
  if (HasNul(relative)) return -EINVAL;
#ifdef __linux__
  if (resolver == BeneathResolver::kKernelOrWalk) {
    const int fd = KernelOpenBeneath(dir_fd, relative.empty() ? "." : std::string(relative), flags, mode);
    // EPERM also comes from a real refusal (an immutable file opened for writing); the walk then
    // meets the same refusal and returns it.
    if (fd != -ENOSYS && fd != -EPERM) return fd;
  }
#else
  (void)resolver;
#endif
  return WalkBeneath(dir_fd, relative, flags, mode);
}

int MakeDirsBeneath(int dir_fd, std::string_view relative, mode_t mode,
                    std::vector<std::string>* created, BeneathResolver resolver) {
  if (HasNul(relative)) return -EINVAL;
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;
  UniqueFd folder(OpenBeneath(dir_fd, ".", kFolderFlags, 0, resolver));
  if (!folder.valid()) return folder.get();
  std::string prefix;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = relative.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
    const std::string name(relative.substr(start, end - start));
    start = end + 1;
    if (name.empty() || name == ".") continue;
    prefix += prefix.empty() ? name : "/" + name;
    int fd = OpenBeneath(dir_fd, prefix, kFolderFlags, 0, resolver);
    if (fd == -ENOENT) {
      // Made in the folder already resolved beneath the root, so a link swapped in meanwhile
      // cannot move it elsewhere; the look-up after it follows the same rule again.
      if (::mkdirat(folder.get(), name.c_str(), mode) == 0) {
        if (created) created->push_back(prefix);
      } else if (errno != EEXIST) {
        return -errno;
      }
      fd = OpenBeneath(dir_fd, prefix, kFolderFlags, 0, resolver);
    }
    if (fd < 0) return fd;
    folder.Reset(fd);
  }
  return folder.Release();
}

namespace {

// Removes everything inside the folder open as `folder` (whose device is `device`).
int RemoveContents(int folder, dev_t device) {
  std::vector<std::string> names;
  {
    const int listing_fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return -errno;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
      const int err = errno;
      ::close(listing_fd);
      return -err;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
  }
  int first_error = 0;
  const auto note = [&](int rc) {
    if (rc < 0 && first_error == 0) first_error = rc;
  };
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      note(-errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      // A mount inside the project belongs to someone else's file system.
      if (info.st_dev != device) {
        note(-EXDEV);
        continue;
      }
      UniqueFd child(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child.valid()) {
        note(-errno);
        continue;
      }
      note(RemoveContents(child.get(), device));
      child.Reset();
      if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) note(-errno);
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
      note(-errno);
    }
  }
  return first_error;
}

}  // namespace

int RemoveTreeBeneath(int dir_fd, std::string_view relative) {
  if (HasNul(relative) || relative.empty() || relative.front() == '/') return -EINVAL;
  std::vector<std::string> names;
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t slash = relative.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? relative.size() : slash;
    const std::string_view name = relative.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    if (name == "." || name == "..") return -EINVAL;
    names.emplace_back(name);
  }
  if (names.empty()) return -EINVAL;
  UniqueFd parent(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent.valid()) return -errno;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int fd = ::openat(parent.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    parent.Reset(fd);
  }
  const char* last = names.back().c_str();
  struct stat parent_info {};
  struct stat info {};
  if (::fstat(parent.get(), &parent_info) != 0) return -errno;
  if (::fstatat(parent.get(), last, &info, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  if (!S_ISDIR(info.st_mode)) return ::unlinkat(parent.get(), last, 0) == 0 ? 0 : -errno;
  if (info.st_dev != parent_info.st_dev) return -EXDEV;
  UniqueFd folder(::openat(parent.get(), last, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return -errno;
  const int rc = RemoveContents(folder.get(), info.st_dev);
  folder.Reset();
  if (::unlinkat(parent.get(), last, AT_REMOVEDIR) != 0) return rc < 0 ? rc : -errno;
  return rc;
}

}  // namespace tavelund::core
