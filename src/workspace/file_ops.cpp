#include "workspace/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/files.h"
#include "harness/errors.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "workspace/errors.h"

namespace tavelund::workspace {

namespace {

using harness::RootedFolder;
using harness::RootedPath;

// A refusal of the harness (a path or a link leading out of the root, a NUL) in the words the
// file panel shows; the file system's own errors pass unchanged.
core::Error Confined(core::Error err) {
  if (core::Is(err, harness::ErrOutsideRoot)) return core::Errorf("safepath violation: {}", err);
  return err;
}

template <typename T>
core::Result<T> Confined(core::Result<T> result) {
  if (!result) return Confined(result.error());
  return result;
}

struct Located {
  RootedFolder root;
  RootedPath path;
};

// The root opened and `rel_path` checked against it; the lexical check comes first, so a path
// that plainly leaves the root is refused before anything on disk is looked at. Writers create
// a missing root, as they always have.
core::Result<Located> Locate(std::string_view root, std::string_view rel_path, bool create_root) {
  TRY(Confined(harness::EnsureUnderRoot(root, rel_path)));
  RootedFolder folder = TRY(Confined(create_root ? RootedFolder::OpenOrCreate(root) : RootedFolder::Open(root)));
  RootedPath path = TRY(Confined(folder.Locate(rel_path)));
  return Located{std::move(folder), std::move(path)};
}

}  // namespace

core::Result<std::string> ReadFile(std::string_view root, std::string_view rel_path) {
  const Located at = TRY(Locate(root, rel_path, /*create_root=*/false));
  // O_NONBLOCK: opening a FIFO must not wait for a writer that never comes.
  const core::UniqueFd file = TRY(Confined(at.root.OpenAt(at.path, O_RDONLY | O_NONBLOCK | O_NOCTTY)));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return core::PathError("stat", at.path.absolute, errno);
  if (S_ISDIR(info.st_mode)) return ErrIsDirectory;
  if (!S_ISREG(info.st_mode)) return ErrNotRegularFile;
  if (info.st_size > kMaxReadFileBytes) return ErrFileTooLarge;
  // The size above may already be stale; the limit holds for the bytes actually read.
  std::string content = TRY(core::ReadUpTo(file.get(), kMaxReadFileBytes, at.path.absolute));
  if (content.size() > static_cast<std::size_t>(kMaxReadFileBytes)) return ErrFileTooLarge;
  return content;
}

core::Error WriteFile(std::string_view root, std::string_view rel_path, std::string_view content) {
  const Located at = TRY(Locate(root, rel_path, /*create_root=*/true));
  return Confined(at.root.WriteFile(at.path, content, 0644));
}

core::Error CreateFile(std::string_view root, std::string_view rel_path) {
  const Located at = TRY(Locate(root, rel_path, /*create_root=*/true));
  core::Error err = at.root.CreateNewFile(at.path, "", 0644, /*make_parents=*/true);
  if (const auto* detail = core::As<core::PathErrorDetail>(err); detail && detail->err == EEXIST) {
    return ErrFileExists;
  }
  return Confined(err);
}

core::Error CreateFolder(std::string_view root, std::string_view rel_path) {
  const Located at = TRY(Locate(root, rel_path, /*create_root=*/true));
  return Confined(at.root.MakeDirs(at.path).err());
}

}  // namespace tavelund::workspace
