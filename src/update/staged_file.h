// The private staging folder and the files in it.
#pragma once

#include <string>

#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::update {

// Creates `path` (and missing parents) and opens it. The folder itself must be ours: a link in
// its place is refused, and a folder of another user or one others may write into is refused
// too; ours with looser permissions is tightened to 0700.
core::Result<core::UniqueFd> OpenStagingDir(const std::string& path);

// Removes the ".part" files in the staging folder `path` that no download holds a lock on (a
// download holds one on its ".part" file for as long as it runs: LockPartFile). Links under such
// a name are removed, never followed. Nothing happens when the folder does not exist; other
// failures are ignored, since a leftover costs only space.
void RemoveStalePartFiles(const std::string& path);

// Takes the lock that marks the ".part" file `fd` as in use by a running download.
bool LockPartFile(int fd);

// "sha256:..." of the regular file at `path` (a link is refused), read in pieces.
core::Result<std::string> HashStagedFile(const std::string& path);

}  // namespace tavelund::update
