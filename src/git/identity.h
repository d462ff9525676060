// Who commits in a project: asked of the teacher once and kept in the project's own repository
// configuration, never in the teacher's global one.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/result.h"

namespace tavelund::git {

// Whether git knows a committer without guessing: user.name and user.email set in any
// configuration git reads for `dir` (the repository's, the teacher's global one) or given by
// GIT_AUTHOR_*/GIT_COMMITTER_* in the environment. A name git would make up from the machine's
// user and host does not count.
bool HasIdentity(const core::Context& ctx, std::string_view dir);

// Stores `name` and `email` (trimmed) as user.name and user.email in the repository of `dir`
// (`git config --local`). Errors: ErrInvalidIdentity wrapped with the reason when the name is
// empty or longer than 100 characters, the e-mail is not one address (no "@", blanks, angle
// brackets), or either holds a line break or control character; git's own failure otherwise.
core::Error SetIdentity(const core::Context& ctx, std::string_view dir, std::string_view name,
                        std::string_view email);

// The reason `name` and `email` cannot be stored, or success.
core::Error CheckIdentity(std::string_view name, std::string_view email);

}  // namespace tavelund::git
