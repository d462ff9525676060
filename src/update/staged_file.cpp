#include "update/staged_file.h"

#include <fcntl.h>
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
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    return core::PathError("chmod", path, errno);
  }
  return fd;
}

core::Result<std::string> HashStagedFile(const std::string& path) {
  core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return core::PathError("open", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return core::PathError("stat", path, errno);
  if (!S_ISREG(info.st_mode)) return core::PathError("open", path, EINVAL);
  Sha256Stream hash;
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
