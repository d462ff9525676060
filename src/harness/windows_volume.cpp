/*
 * Finds the volume at the front of a Windows path and uses it to turn any path into an absolute
 * one by text alone, without asking the system. WindowsVolumeNameLen is the base: WindowsIsAbs
 * builds on it, and WindowsAbs uses both to choose the directory a path starts from. The current
 * directories come in as an argument, so results depend on the inputs only.
 */
#include "harness/windows_volume.h"

#include "core/error.h"
#include "harness/lexical_path.h"

namespace tavelund::harness {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::size_t WindowsVolumeNameLen(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0])) return 2;
  if (path.size() < 2 || !IsWindowsSeparator(path[0]) || !IsWindowsSeparator(path[1])) return 0;
  // "\\host\share": the volume ends at the separator after the share name.
  int separators = 0;
  // In "\\srv\share\x" the separators met are at 5 and 11, so the length is 11 and path[11] starts
  // the rest.
  for (std::size_t i = 2; i < path.size(); ++i) {
    if (IsWindowsSeparator(path[i]) && ++separators == 2) return i;
  }
  return path.size();
}

bool WindowsIsAbs(std::string_view path) {
  const std::size_t volume = WindowsVolumeNameLen(path);
  if (volume == 0) return false;
  if (IsWindowsSeparator(path[0])) return true;  // UNC
  return path.size() > volume && IsWindowsSeparator(path[volume]);
}

bool SameWindowsVolume(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII letters are folded; other bytes must match exactly.
    if (IsWindowsSeparator(a[i]) && IsWindowsSeparator(b[i])) continue;
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

core::Result<std::string> WindowsAbs(std::string_view path, const WindowsCurrentDirs& dirs) {
  if (path.empty()) return core::Error::New("WindowsAbs: empty path");
  if (WindowsIsAbs(path)) return CleanPath(PathFlavor::kWindows, path);
  if (!WindowsIsAbs(dirs.process)) {
    return core::Errorf("WindowsAbs: current directory {} is not absolute",
                        std::string_view(dirs.process));
  }
  const std::size_t volume = WindowsVolumeNameLen(path);
  // A bare "\\" also has length 2, but WindowsIsAbs has already caught it, so this is a drive
  // letter and colon.
  if (volume == 2) {
    // Drive-relative: that drive's current directory, else its root.
    const char drive = UpperAscii(path[0]);
    std::string base;
    // The process directory outranks the map for its own drive. Map keys are upper-case, hence the
    // folded letter.
    if (WindowsVolumeNameLen(dirs.process) == 2 && UpperAscii(dirs.process[0]) == drive) {
      base = dirs.process;
    } else if (auto it = dirs.drives.find(drive);
               it != dirs.drives.end() && WindowsIsAbs(it->second)) {
      base = it->second;
    } else {
      base = std::string(1, drive) + ":\\";
    }
    return JoinPath(PathFlavor::kWindows, base, path.substr(2));
  }
  if (IsWindowsSeparator(path[0])) {
    // Rooted without a drive: the root of the current directory's volume.
    const std::size_t current_volume = WindowsVolumeNameLen(dirs.process);
    return CleanPath(PathFlavor::kWindows,
                     std::string(dirs.process.substr(0, current_volume)) + std::string(path));
  }
  return JoinPath(PathFlavor::kWindows, dirs.process, path);
}

}  // namespace tavelund::harness
