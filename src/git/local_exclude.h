// What the editor keeps out of a teacher's commits without touching the project's own files:
// installed dependencies, which `git add -A` would otherwise stage by the thousand (and push,
// and scan in the pre-commit hook) after the first npm install.
#pragma once

#include <string>

#include "core/error.h"

namespace tavelund::git {

// Makes dir/.git/info/exclude name node_modules/, creating the file (and .git/info) when
// missing and appending the line when the file lacks it; a file that already names the folder
// is left as it is. Nothing is written through a link, into anything but a regular file, or
// outside `dir`. Errors: the folder's or the file's open, read or write failure.
core::Error ExcludeInstalledDependencies(const std::string& dir);

}  // namespace tavelund::git
