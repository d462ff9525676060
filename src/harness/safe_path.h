// Confinement of paths to a root folder. The check is lexical: it never touches the file system,
// so links inside the root are not followed. Opening what it names goes through RootedFolder
// (safe_path_fs.h), which holds links to the same rule on disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "harness/lexical_path.h"

namespace tavelund::harness {

// The cleaned absolute path of `target` (relative to `root`, or absolute) when it lies inside
// `root` or is `root` itself. Refusals give ErrOutsideRoot: an empty root or target, a target
// beginning with "~", one that climbs out of the root, lies on another volume, or (when the
// root has no volume, as on Linux) contains ":". "\" separates like "/" in the target. A NUL
// in either gives ErrPathHasNul (itself an ErrOutsideRoot). Only a failure to make `root`
// absolute returns that failure instead.
core::Result<std::string> EnsureUnderRoot(std::string_view root, std::string_view target);

// The rules EnsureUnderRoot runs under: the path flavour, and how a path that is not absolute is
// made absolute and cleaned (the host uses its current directory; tests inject their own).
struct PathHost {
  PathFlavor flavor = kHostPathFlavor;
  std::function<core::Result<std::string>(std::string_view)> make_absolute;
};

// This process's rules: host flavour and the process's current directory.
const PathHost& HostPaths();

// EnsureUnderRoot under the given rules.
core::Result<std::string> EnsureUnderRootOn(const PathHost& host, std::string_view root,
                                            std::string_view target);

}  // namespace tavelund::harness
