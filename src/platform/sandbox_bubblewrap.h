// bubblewrap: where the kernel offers no Landlock, the run sees a file system of its own built
// from mounts: the system read-only, an empty home and /tmp, and only the plan's folders.
#pragma once

#include <string>
#include <vector>

#include "core/subprocess.h"
#include "platform/sandbox_paths.h"

namespace tavelund::platform::sandbox {

// The bwrap options (up to and including "--") that build the run's view from `plan`, with
// `home` hidden under an empty folder and `cwd` as the working folder ("" keeps bwrap's own).
std::vector<std::string> BubblewrapArguments(const AccessPlan& plan, const std::filesystem::path& home,
                                             const std::filesystem::path& cwd);

// `command` turned into a run of `bwrap` (found at `bwrap_path`) that starts `program_path`
// with the command's arguments inside that view.
core::Command WrapWithBubblewrap(core::Command command, const std::string& program_path,
                                 const AccessPlan& plan, const std::string& bwrap_path,
                                 const std::filesystem::path& home);

}  // namespace tavelund::platform::sandbox
