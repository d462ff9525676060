// Project file names as Linux has them. The checker reads the names its own walk listed, so a
// name is taken byte for byte: no blank is trimmed and ":", "~" and "\" are ordinary characters.
// Only what would really leave the project is refused.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::workspace::copyright {

// Success when `relative` names something inside the root: not empty, not absolute, no NUL, and
// no "/"-separated element that is empty, "." or "..". Otherwise harness::ErrOutsideRoot.
core::Error CheckProjectName(std::string_view relative);

// The regular file `relative` below `root`, opened beneath the root by the kernel without
// following any link (CheckProjectName first), for a bounded, streamed read. Errors:
// ErrOutsideRoot, UnsupportedArtifactError for a link or anything that is not a regular file,
// "open …".
core::Result<core::UniqueFd> OpenProjectFile(const std::string& root, std::string_view relative);

}  // namespace tavelund::workspace::copyright
