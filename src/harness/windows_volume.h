// Volume rules of Windows paths, kept apart so that Linux builds compile and test them with
// Windows-style inputs before the product ships to Windows. Both "\" and "/" separate.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::harness {

inline bool IsWindowsSeparator(char c) { return c == '\\' || c == '/'; }

// Length of the leading volume of `path`: 2 for a drive letter and colon ("C:"), the
// "\\host\share" part of a UNC path (the whole text when the share is incomplete), else 0.
std::size_t WindowsVolumeNameLen(std::string_view path);

// Whether `path` names one place regardless of any current directory: a drive letter, colon
// and separator ("C:\x"), or a UNC path. "\x" (current drive) and "C:x" (current directory of
// drive C) are not absolute.
bool WindowsIsAbs(std::string_view path);

// Whether two volume names denote the same volume: case and separator kind are ignored.
bool SameWindowsVolume(std::string_view a, std::string_view b);

// The current directories Windows keeps: one for the process, and one per drive for
// drive-relative paths ("D:notes" means the current directory of drive D, else its root).
struct WindowsCurrentDirs {
  std::string process;                 // an absolute path such as "C:\Users\t"
  std::map<char, std::string> drives;  // upper-case drive letter -> absolute path on that drive
};

// `path` made absolute the way Windows resolves it against `dirs`, then cleaned (separators
// "\"). Fails when `path` is empty or `dirs.process` is not absolute.
core::Result<std::string> WindowsAbs(std::string_view path, const WindowsCurrentDirs& dirs);

}  // namespace tavelund::harness
