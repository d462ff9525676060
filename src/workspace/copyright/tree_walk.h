// A depth-first walk of a folder in which each folder's entries come in ascending byte order of
// their names, no symbolic link is followed and nothing is opened that is not a folder or a
// regular file, so a FIFO or a device planted in a project can neither block nor flood a walk.
// The manifest, deploy inspection and packing all walk this way.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace tavelund::workspace::copyright {

enum class EntryKind { kDirectory, kRegular, kSymlink, kOther };

struct WalkEntry {
  std::string relative;  // "/"-separated, relative to the walked folder; never "." (see below)
  std::string full;      // the walked folder's path as given, "/", relative
  std::string name;      // the last element of `relative`
  EntryKind kind = EntryKind::kOther;
  int dir_fd = -1;  // the folder holding the entry, for OpenRegularAt
};

enum class WalkStep { kContinue, kSkip };

// Called for every entry below the walked folder. For a folder, kSkip leaves it unentered.
// An error ends the walk and is returned unchanged.
using WalkVisitor = std::function<core::Result<WalkStep>(const WalkEntry&)>;

// Walks the folder `root`. The root itself is not visited; when it is a symbolic link the walk
// ends with "symbolic link is not an inspectable artifact: <root>" (ErrSymlinkArtifact), when it
// is any other non-folder with "unsupported artifact: <root>" (ErrUnsupportedArtifact).
// Errors of the file system read "open <path>: <reason>" or "readdirent <path>: <reason>".
core::Error WalkLexically(const std::string& root, const WalkVisitor& visit);

// "symbolic link is not an inspectable artifact: <path>", wrapping ErrSymlinkArtifact.
core::Error SymlinkArtifactError(std::string_view path);
// "unsupported artifact: <path>", wrapping ErrUnsupportedArtifact.
core::Error UnsupportedArtifactError(std::string_view path);

// Opens the entry `name` of the folder `dir_fd` for reading without following a link and
// without waiting on a FIFO, and checks on the open descriptor that it is a regular file (the
// entry may have been swapped since it was listed). `full` names it in errors: a link gives
// SymlinkArtifactError, any other non-regular file UnsupportedArtifactError, other failures
// "open <full>: <reason>".
core::Result<core::UniqueFd> OpenRegularAt(int dir_fd, const std::string& name, std::string_view full);

// The whole content of an open file; "read <full>: <reason>" on failure.
core::Result<std::string> ReadAll(int fd, std::string_view full);

}  // namespace tavelund::workspace::copyright
