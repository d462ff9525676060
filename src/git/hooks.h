// The harness's git hooks in a project's repository: installed when the editor makes the
// repository, and put back when missing from one it made.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"

namespace tavelund::git {

// The repository configuration key that says this editor made the repository.
inline constexpr std::string_view kCreatedByEditorKey = "tavelund.created";

// Writes each packed hook (pre-commit, pre-push) that dir/.git/hooks lacks, executable (0755).
// Hooks already there, the teacher's own included, are left as they are; nothing is written
// through a link or outside `dir`. Errors: the first write that failed, or the folder's.
core::Error InstallMissingHooks(const std::string& dir);

// Makes sure `dir` holds a repository (InitRepo); in one the editor made, missing hooks are
// installed again and installed dependencies excluded. A repository the teacher made is left alone.
core::Error EnsureRepository(const core::Context& ctx, std::string_view dir);

}  // namespace tavelund::git
