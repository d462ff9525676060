/*
 * Checks one manifest against fixed rules, stopping at the first that fails, and changes nothing
 * in it.
 */
#include "kernel/manifest.h"

#include "core/strings.h"
#include "kernel/errors.h"

namespace tavelund::kernel {

namespace {

// ^[a-z][a-z0-9-]{1,31}$
bool IsValidModuleID(std::string_view id) {
  // The length test comes first so that id[0] exists. One leading letter plus 1 to 31 more
  // characters makes 2 to 32.
  if (id.size() < 2 || id.size() > 32 || id[0] < 'a' || id[0] > 'z') return false;
  for (char c : id.substr(1)) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool IsBlank(std::string_view text) { return core::TrimSpace(text).empty(); }

}  // namespace

core::Error ValidateManifest(const ModuleManifest& manifest) {
  // Only a trimmed copy is judged: " ab " passes, and the manifest keeps its spaces.
  if (!IsValidModuleID(core::TrimSpace(manifest.ID))) {
    return core::Errorf("{}: got {}", ErrInvalidModuleID, core::Quote(manifest.ID));
  }
  if (IsBlank(manifest.DisplayName)) return ErrDisplayNameRequired;
  if (IsBlank(manifest.Category)) return ErrCategoryRequired;
  if (IsBlank(manifest.MinLauncherVersion)) return ErrMinLauncherVersionRequired;
  if (!manifest.Capabilities) return ErrCapabilitiesNil;
  if (manifest.States.empty()) return ErrStatesEmpty;
  return {};
}

}  // namespace tavelund::kernel
