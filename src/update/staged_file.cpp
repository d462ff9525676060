/*
 * Prepares the staging folder, clears abandoned downloads from it and hashes staged files.
 * RemoveStalePartFiles treats a ".part" file that nobody has locked as abandoned, so a download
 * has to hold the lock of LockPartFile for as long as it writes. Paths are opened without
 * following a link in their last part, and the checks then use the open descriptor.
 */
#include "update/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/files.h"
#include "update/signature.h"

namespace tavelund::update {

core::Result<core::UniqueFd> OpenStagingDir(const std::string& path) {
  if (path.empty()) return core::Error::New("staging folder is not set");
  const std::filesystem::path folder(path);
  if (folder.has_parent_path()) TRY(core::MakeDirs(folder.parent_path()));
  // An existing entry is accepted for now; if it is a file or a link, the open below refuses it.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return core::PathError("mkdir", path, errno);
  }
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
  if (info.st_uid != ::geteuid()) {
    return core::Error::New("staging folder " + path + " belongs to another user");
  }
  // A folder that existed already may be more open: 0755 & 077 is 055, so it is narrowed to 0700.
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    return core::PathError("chmod", path, errno);
  }
  return fd;
}

// Returns false at once when another open of the file holds the lock. The kernel drops the lock
// when its holder closes the file or dies.
bool LockPartFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

void RemoveStalePartFiles(const std::string& path) {
  if (path.empty()) return;
  core::UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return;
  struct stat folder {};
  if (::fstat(dir.get(), &folder) != 0 || folder.st_uid != ::geteuid()) return;
  // fdopendir takes its own descriptor, so the walk cannot close the one unlinkat uses.
  DIR* listing = ::fdopendir(::dup(dir.get()));
  if (listing == nullptr) return;
  // Names are collected first, so that nothing is deleted while the folder is being read.
  std::vector<std::string> parts;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    // A file named just ".part" has 5 characters and is left alone.
    if (name.size() > 5 && name.ends_with(".part")) parts.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : parts) {
    // O_NONBLOCK keeps a FIFO with such a name from blocking the open.
    core::UniqueFd part(
        ::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!part.valid()) {
      if (errno == ELOOP) ::unlinkat(dir.get(), name.c_str(), 0);  // a link planted there
      continue;
    }
    struct stat held {};
    if (::fstat(part.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    if (!LockPartFile(part.get())) continue;  // a download is still writing it
    // Only the file just locked: a download may have put a new one under the name meanwhile.
    struct stat named {};
    if (::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dir.get(), name.c_str(), 0);
    }
  }
}

core::Result<std::string> HashStagedFile(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return core::PathError("open", path, EINVAL);
  Sha256Stream hash;
  // Read in pieces of 64 KiB, so memory use does not grow with the file.
  std::vector<char> buffer(1 << 16);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::PathError("read", path, errno);
    if (n == 0) break;
    hash.Update({buffer.data(), static_cast<std::size_t>(n)});
  }
  return hash.Finish();
}

}  // namespace tavelund::update
