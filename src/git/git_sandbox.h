// The sandbox of the editor's own git: the project (its .git included), the teacher's git and
// SSH settings read-only, and a local folder the teacher named as the remote of a push.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sandbox.h"

namespace tavelund::git {

// The scope `git ARGS` runs in for the project `dir`. An absolute path to an existing folder
// among the arguments of a push is the remote the caller named and becomes writable; remotes the
// project's own configuration names are not opened.
platform::sandbox::Scope GitSandboxScope(std::string_view dir, const std::vector<std::string>& args);

}  // namespace tavelund::git
