// A project's repository as the workspace offers it: make sure one exists, read its branch and
// changed files, commit everything, and push a feature branch (never main). Every call runs git
// through runGitCmd in `dir`, so its failures read "git <args> 실패: <error> (<git's stderr>)".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "core/time.h"
#include "git/git_status.h"

namespace tavelund::git {

inline constexpr std::string_view kInitialBranch = "feat/initial-app";
inline constexpr std::string_view kDefaultRemote = "origin";

// Leaves a folder that already is a repository alone; otherwise `git init` (its failure is
// returned) and a checkout of feat/initial-app (whose failure is ignored).
core::Error InitRepo(const core::Context& ctx, std::string_view dir);

// The checked-out branch ("detached" when none) and the changed and untracked paths, exactly as
// named (no quoting, no trimming; a rename as "old → new"). Errors: the failure of
// `git branch --show-current` or `git status --porcelain -z`.
core::Result<GitStatus> GetStatus(const core::Context& ctx, std::string_view dir);

// Reads a `git status --porcelain -z` listing: per entry two status characters, a blank and the
// path, ended by a NUL; a rename or copy is followed by its origin's path. "??" entries are
// untracked, every other one modified; lists stay null when empty, and `clean` is true when both
// are.
GitStatus ParsePorcelainStatus(std::string_view listing);

// Stages everything (`git add -A`) and commits it with the trimmed message, or with
// DefaultCommitMessage(now) when the message is blank. Errors: the failing git command's (a
// commit with nothing to commit fails with git's own explanation).
core::Error StageAndCommit(const core::Context& ctx, std::string_view dir,
                           std::string_view message);

// "chore: update project (2026-03-02 14:05)" in local time.
std::string DefaultCommitMessage(core::SystemTime now);

// Pushes `branch` (trimmed; the checked-out branch when blank) to `remote` ("origin" when empty)
// under the same name, and sets it as the upstream. Errors, before anything is pushed:
// ErrMainBranchPush wrapped in "<its text>: 타깃 브랜치: <branch>" for main, master (any case, with
// or without refs/heads/); ErrUnsafeGitName for a remote starting with "-" or a branch that is no
// plain branch name (an option, a refspec such as "feat/x:main" or "+main"); the failure of
// `git branch --show-current`; then the push's own failure.
core::Error PushBranch(const core::Context& ctx, std::string_view dir, std::string_view remote,
                       std::string_view branch);

}  // namespace tavelund::git
