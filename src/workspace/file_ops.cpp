#include "workspace/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/files.h"
#include "harness/safe_path.h"
#include "workspace/errors.h"

namespace tavelund::workspace {

namespace fs = std::filesystem;

namespace {

core::Result<fs::path> Confine(std::string_view root, std::string_view rel_path) {
  core::Result<std::string> path = harness::EnsureUnderRoot(root, rel_path);
  if (!path) return core::Errorf("safepath violation: {}", path.error());
  return fs::path(*path);
}

}  // namespace

core::Result<std::string> ReadFile(std::string_view root, std::string_view rel_path) {
  const fs::path path = TRY(Confine(root, rel_path));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return core::PathError("stat", path, errno);
  if (S_ISDIR(info.st_mode)) return ErrIsDirectory;
  if (info.st_size > kMaxReadFileBytes) return ErrFileTooLarge;
  return core::ReadWholeFile(path);
}

core::Error WriteFile(std::string_view root, std::string_view rel_path, std::string_view content) {
  const fs::path path = TRY(Confine(root, rel_path));
  TRY(core::MakeDirs(path.parent_path()));
  return core::WriteWholeFile(path, content);
}

core::Error CreateFile(std::string_view root, std::string_view rel_path) {
  const fs::path path = TRY(Confine(root, rel_path));
  TRY(core::MakeDirs(path.parent_path()));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return ErrFileExists;
    return core::PathError("open", path, errno);
  }
  if (::close(fd) != 0) return core::PathError("close", path, errno);
  return {};
}

core::Error CreateFolder(std::string_view root, std::string_view rel_path) {
  const fs::path path = TRY(Confine(root, rel_path));
  return core::MakeDirs(path);
}

}  // namespace tavelund::workspace
