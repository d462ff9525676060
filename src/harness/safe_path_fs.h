// Files beneath a root folder, confined on disk and not only on paper. A path is first checked
// by EnsureUnderRoot, then opened beneath a descriptor of the root (core::OpenBeneath), so a
// symbolic link that leads out of the root, whether it came with a copied project or was
// planted by an agent, is refused just like a path that climbs out with "..". Links that stay
// inside the root keep working.
//
// The root itself is opened as given, links in its own path included: it is the folder the
// caller chose to work in.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/beneath.h"
#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::harness {

// A path inside a root, in the two forms callers need.
struct RootedPath {
  std::string absolute;  // cleaned; what errors and results name
  std::string relative;  // "/"-separated, cleaned; "." for the root itself
  bool IsRoot() const { return relative == "."; }
};

class RootedFolder {
 public:
  // Opens the folder `root`. Errors: ErrPathHasNul, ErrOutsideRoot (an empty root),
  // "open <root>: <reason>" (missing, not a folder, ...).
  static core::Result<RootedFolder> Open(
      std::string_view root, core::BeneathResolver resolver = core::BeneathResolver::kKernelOrWalk);
  // Open, after creating the root and its missing parents (0755). Errors also "mkdir ...".
  static core::Result<RootedFolder> OpenOrCreate(
      std::string_view root, core::BeneathResolver resolver = core::BeneathResolver::kKernelOrWalk);

  // The cleaned absolute path of the root.
  const std::string& path() const { return root_; }

  // `target` (relative to the root, or absolute inside it) checked with EnsureUnderRoot.
  // Errors: ErrOutsideRoot, ErrPathHasNul.
  core::Result<RootedPath> Locate(std::string_view target) const;

  // Opens `path` with open(2)'s `flags` and `mode`. Errors: ErrOutsideRoot when a link on the
  // way leads out of the root; otherwise "open <absolute>: <reason>".
  core::Result<core::UniqueFd> OpenAt(const RootedPath& path, int flags, mode_t mode = 0) const;

  // Creates the folder `path` with its missing parents (0755) and returns it open. `created`
  // gets the relative paths of the folders made, outermost first. Errors: ErrOutsideRoot,
  // "mkdir <absolute>: <reason>" (a file in the way gives "not a directory").
  core::Result<core::UniqueFd> MakeDirs(const RootedPath& path,
                                        std::vector<std::string>* created = nullptr) const;

  // Creates `path` with `mode`, or truncates the regular file there, and writes `bytes`.
  // With `make_parents`, missing folders on the way are created first (see MakeDirs).
  // Errors: ErrOutsideRoot; ErrNotRegularFile when a FIFO, device or socket stands there
  // (nothing is written to it, and opening never waits for a reader); "open|write ...".
  core::Error WriteFile(const RootedPath& path, std::string_view bytes, mode_t mode = 0644,
                        bool make_parents = true, std::vector<std::string>* created = nullptr) const;

  // Creates `path` holding `bytes` only when nothing (not even a dangling link) is there yet;
  // "open <absolute>: file exists" (errno EEXIST) otherwise. With `make_parents`, missing
  // folders on the way are created first.
  core::Error CreateNewFile(const RootedPath& path, std::string_view bytes, mode_t mode = 0644,
                            bool make_parents = false) const;

  // Replaces `path` whole through a temporary file beside it and a rename, so a failed write
  // leaves the old file intact. An existing regular file keeps its permission bits; a new file
  // gets `mode`. Folders are not created. A link at `path` is replaced, never followed.
  core::Error ReplaceFile(const RootedPath& path, std::string_view bytes, mode_t mode = 0644) const;

  // Removes the file or link at `path` (a link is removed, not followed).
  core::Error RemoveFile(const RootedPath& path) const;
  // Removes the folder at `path` when it is empty; "rmdir ...: directory not empty" otherwise.
  core::Error RemoveEmptyFolder(const RootedPath& path) const;
  // Removes `path` and everything under it without following any link on the way or inside
  // (core::RemoveTreeBeneath). The root itself is never removed ("remove ...: invalid argument").
  core::Error RemoveTree(const RootedPath& path) const;

 private:
  RootedFolder(std::string root, core::UniqueFd fd, core::BeneathResolver resolver)
      : root_(std::move(root)), fd_(std::move(fd)), resolver_(resolver) {}

  // The folder holding `path`, opened beneath the root, and the last name of `path`.
  struct Parent {
    core::UniqueFd folder;
    std::string name;
  };
  core::Result<Parent> OpenParent(const RootedPath& path, std::string_view op) const;
  core::Error MakeParents(const RootedPath& path, std::vector<std::string>* created) const;

  std::string root_;
  core::UniqueFd fd_;
  core::BeneathResolver resolver_;
};

}  // namespace tavelund::harness
