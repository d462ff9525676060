// The one way git is run: an argument vector (never a shell), bound to the caller's context,
// empty standard input, and no credential prompt that could hang the call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"

namespace tavelund::git {

// Runs `git ARGS` in `dir` and returns its standard output with surrounding white space removed.
// git looks for the repository in `dir` itself and never in the folders above it, so a project
// lying inside some other repository is never read or committed as part of that one.
// Errors: "git <args joined by blanks> 실패: <run error> (<standard error, trimmed>)" wrapping the
// run's error ("exit status N" carries core::ExitDetail; a missing git reads "exec: …");
// a NUL in `dir` or any argument is refused before anything runs (harness::ErrNulInInput).
core::Result<std::string> runGitCmd(const core::Context& ctx, std::string_view dir,
                                    const std::vector<std::string>& args);

// As runGitCmd, with standard output exactly as git wrote it: the first line of a status listing
// starts with a blank that belongs to it.
core::Result<std::string> runGitCmdUntrimmed(const core::Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& args);

}  // namespace tavelund::git
