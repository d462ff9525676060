// The pure checks on the names a push is given, kept apart from running git so every rule is a
// row of a table test. The remote and branch arrive from the interface's payload, so they are
// outside input until these checks pass.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tavelund::git {

// Whether pushing `branch` would write a protected branch: "main", "master", "refs/heads/main" or
// "refs/heads/master" in any letter case, also once a leading "refs/heads/" is taken off.
bool IsProtectedBranch(std::string_view branch);

// The branch name without one leading "refs/heads/"; the text itself otherwise.
std::string_view ShortBranchName(std::string_view branch);

// Success when `branch` (short form, after ShortBranchName) is a plain branch name by the rules of
// `git check-ref-format --branch`: no empty, "."-led or ".lock"-ended component, no "..", "@{",
// control characters, blanks or any of ~^:?*[\, not "@", not "HEAD", no leading "-" and, since a
// refspec would read it as "force", no leading "+". Otherwise ErrUnsafeGitName wrapped in
// "푸시할 브랜치 이름으로 쓸 수 없습니다: <branch, quoted>".
core::Error CheckBranchName(std::string_view branch);

// Success unless `remote` starts with "-" (git would read it as an option); otherwise
// ErrUnsafeGitName wrapped in "원격 저장소 이름으로 쓸 수 없습니다: <remote, quoted>".
core::Error CheckRemoteName(std::string_view remote);

}  // namespace tavelund::git
