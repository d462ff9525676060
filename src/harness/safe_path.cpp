/*
 * Decides from path text and the current directory whether a target stays inside a root. The root
 * is made absolute, the target is joined to it or resolved by itself, and the cleaned candidate is
 * accepted when it shares the root's volume and the relative path from root to candidate does not
 * start by climbing. EnsureUnderRoot applies the host's rules; EnsureUnderRootOn takes them as a
 * PathHost.
 */
#include "harness/safe_path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/strings.h"
#include "harness/errors.h"
#include "harness/windows_volume.h"

namespace tavelund::harness {

namespace {

core::Result<std::string> HostAbsolute(std::string_view path) {
  if (IsAbsPath(kHostPathFlavor, path)) return CleanPath(kHostPathFlavor, path);
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return core::Error::New("getwd: " + ec.message());
  if constexpr (kHostPathFlavor == PathFlavor::kWindows) {
    // "D:x" must land on drive D, never under the current folder of another drive. Other
    // drives' own current folders are not known here; their roots keep such paths on the
    // right volume, which is all the volume check needs.
    return WindowsAbs(path, WindowsCurrentDirs{.process = cwd.string(), .drives = {}});
  }
  return JoinPath(kHostPathFlavor, cwd.string(), path);
}

}  // namespace

const PathHost& HostPaths() {
  static const PathHost host{kHostPathFlavor, HostAbsolute};
  return host;
}

core::Result<std::string> EnsureUnderRoot(std::string_view root, std::string_view target) {
  return EnsureUnderRootOn(HostPaths(), root, target);
}

core::Result<std::string> EnsureUnderRootOn(const PathHost& host, std::string_view root,
                                            std::string_view target) {
  // Runs before trimming and cleaning, so both inputs are judged in full as they were passed.
  if (root.find('\0') != std::string_view::npos || target.find('\0') != std::string_view::npos) {
    return ErrPathHasNul;
  }
  root = core::TrimSpace(root);
  target = core::TrimSpace(target);
  if (root.empty() || target.empty() || target.front() == '~') return ErrOutsideRoot;

  core::Result<std::string> absolute_root = host.make_absolute(root);
  if (!absolute_root) return absolute_root.error();
  const std::string& abs_root = *absolute_root;

  // Backslashes become "/" under both flavours, so on Linux "..\other" is seen as a climb and not
  // as one odd file name.
  std::string slashed(target);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  std::string candidate;
  if (IsAbsPath(host.flavor, slashed)) {
    candidate = CleanPath(host.flavor, slashed);
  } else if (slashed.front() == '/' || slashed.find(':') != std::string::npos) {
    // Rooted without a volume, or drive-relative: only the current directory gives it meaning.
    core::Result<std::string> resolved = host.make_absolute(slashed);
    // A target that cannot be resolved counts as a refusal, whereas the same failure for the root
    // is passed on above.
    if (!resolved) return ErrOutsideRoot;
    candidate = *std::move(resolved);
  } else {
    std::string native = slashed;
    std::replace(native.begin(), native.end(), '/', NativeSeparator(host.flavor));
    candidate = JoinPath(host.flavor, abs_root, native);
  }

  const std::string_view root_volume =
      std::string_view(abs_root).substr(0, VolumeNameLen(host.flavor, abs_root));
  const std::string_view candidate_volume =
      std::string_view(candidate).substr(0, VolumeNameLen(host.flavor, candidate));
  if (!SameWindowsVolume(root_volume, candidate_volume)) return ErrOutsideRoot;
  // Looks at the target and not the candidate, so a colon in the root's own path does not matter.
  if (root_volume.empty() && target.find(':') != std::string_view::npos) return ErrOutsideRoot;

  core::Result<std::string> relative = RelPath(host.flavor, abs_root, candidate);
  if (!relative) return ErrOutsideRoot;
  const std::string& rel = *relative;
  // The separator is part of the test so that "..name" stays a valid name. For root /srv/demo, the
  // candidate /srv/demo-evil/x gives "../demo-evil/x" and is refused, although a plain prefix
  // comparison would accept it.
  if (rel == ".." || rel.starts_with("../") || rel.starts_with("..\\")) return ErrOutsideRoot;
  return candidate;
}

}  // namespace tavelund::harness
