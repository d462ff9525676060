// Landlock: the kernel's own confinement for unprivileged processes. The ruleset is built in the
// parent from the access plan; the child only limits file sizes, forbids new privileges and
// enters the ruleset before exec.
#pragma once

#include <cstdint>
#include <memory>

#include "core/result.h"
#include "core/subprocess.h"
#include "platform/sandbox_paths.h"

namespace tavelund::platform::sandbox {

// The ABI the running kernel offers (0 when Landlock is missing or switched off).
int ProbeLandlockAbi();

// Sets RLIMIT_FSIZE in the child; the setup of a run whose confinement is done elsewhere
// (bubblewrap) or not at all.
std::shared_ptr<const core::ChildSetup> FileSizeLimitSetup(std::uint64_t max_file_bytes);

// A child setup that enters a Landlock ruleset built from `plan` for `abi`, after setting
// RLIMIT_FSIZE to `max_file_bytes`. Every access right the ABI knows is handled (truncation from
// ABI 3, device ioctls from 5, signals and abstract unix sockets scoped from 6), so what the plan
// does not grant is refused. Errors: "landlock_create_ruleset: ..." style texts.
core::Result<std::shared_ptr<const core::ChildSetup>> LandlockSetup(const AccessPlan& plan, int abi,
                                                                    std::uint64_t max_file_bytes);

}  // namespace tavelund::platform::sandbox
