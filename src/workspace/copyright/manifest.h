// The manifest hash: one fingerprint over every file of a project (and its provenance file), the
// key of the checker's cache and the deploy packager's proof that nothing changed.
#pragma once

#include <map>
#include <string>

#include "core/result.h"

namespace tavelund::workspace::copyright {

// Folders never hashed nor inspected, at any depth.
bool IsSkippedFolder(std::string_view name);

struct Manifest {
  std::string hash;                               // 64 lower-case hexadecimal digits
  std::map<std::string, std::string> file_hashes;  // "/"-separated relative path -> content hash
};

// Walks `root` (tree_walk.h: byte order, no links followed), skipping .git, node_modules and
// .oskaro folders, and hashes every other file; the hash is SHA-256 over "path:hash\n" lines in
// path order, then "__provenance__:<hash>\n" when .oskaro/provenance.json can be read as a
// regular file. Errors end the calculation: a symbolic link anywhere (the root included) gives
// ErrSymlinkArtifact, any entry that is neither a folder nor a regular file
// ErrUnsupportedArtifact, and the file system's own errors ("open ...", "read ...").
core::Result<Manifest> CalculateManifest(const std::string& root);

}  // namespace tavelund::workspace::copyright
