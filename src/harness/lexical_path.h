// Lexical path arithmetic (clean, join, relative path) under the rules of either host, with the
// meaning Go's path/filepath gives it. Nothing here touches the file system.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::harness {

// kPosix: "/" separates, no volumes, case matters.
// kWindows: "\" and "/" separate ("\" written), drive and UNC volumes, case ignored in Rel.
enum class PathFlavor { kPosix, kWindows };

inline constexpr PathFlavor kHostPathFlavor =
#ifdef _WIN32
    PathFlavor::kWindows;
#else
    PathFlavor::kPosix;
#endif

bool IsPathSeparator(PathFlavor flavor, char c);
char NativeSeparator(PathFlavor flavor);
std::size_t VolumeNameLen(PathFlavor flavor, std::string_view path);
bool IsAbsPath(PathFlavor flavor, std::string_view path);

// The shortest lexically equivalent path: single native separators, "." removed, ".." resolved
// against the preceding name (and dropped at a root). "." for an empty path.
std::string CleanPath(PathFlavor flavor, std::string_view path);

// `base` and `elem` joined with one separator and cleaned; an empty part is left out.
std::string JoinPath(PathFlavor flavor, std::string_view base, std::string_view elem);

// A path that, joined to `base`, gives `target` lexically. Fails when one is absolute and the
// other is not, when their volumes differ, or when `base` keeps a ".." it cannot climb.
core::Result<std::string> RelPath(PathFlavor flavor, std::string_view base,
                                  std::string_view target);

}  // namespace tavelund::harness
