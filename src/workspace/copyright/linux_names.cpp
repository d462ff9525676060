/*
 * Checks a project-relative name as plain bytes, then opens it for reading below the project root.
 * OpenProjectFile runs the name check before it touches the file system, leaves resolution to the
 * kernel, and sorts failures into outside the root, link, unsupported kind and plain path errors.
 */
#include "workspace/copyright/linux_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/beneath.h"
#include "core/files.h"
#include "core/unique_fd.h"
#include "harness/errors.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::workspace::copyright {

core::Error CheckProjectName(std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos) {
    return harness::ErrOutsideRoot;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    // Without a further slash, npos minus start exceeds what is left and substr stops at the end.
    // For "a/" the last element is empty, so a trailing slash is refused like "a//b".
    const std::string_view element = relative.substr(start, slash - start);
    if (element.empty() || element == "." || element == "..") return harness::ErrOutsideRoot;
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

core::Result<core::UniqueFd> OpenProjectFile(const std::string& root, std::string_view relative) {
  TRY(CheckProjectName(relative));
  const std::string full = root + "/" + std::string(relative);
  core::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return core::PathError("open", root, errno);
  // O_NOFOLLOW refuses a link at the end; links on the way must stay beneath the root.
  const int fd = core::OpenBeneath(dir.get(), relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd == -ELOOP) return SymlinkArtifactError(full);
  if (fd == -EXDEV) return harness::ErrOutsideRoot;
  if (fd < 0) return core::PathError("open", full, -fd);
  core::UniqueFd file(fd);
  struct stat info {};
  // Testing the open descriptor rather than the name ties the answer to the very file that will be
  // read; `file` closes it on refusal.
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return UnsupportedArtifactError(full);
  return file;
}

}  // namespace tavelund::workspace::copyright
