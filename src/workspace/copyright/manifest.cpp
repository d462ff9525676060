#include "workspace/copyright/manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "core/files.h"
#include "workspace/copyright/file_hash.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::workspace::copyright {

namespace {

// Hashes an open file in pieces through one buffer per thread, so a large asset is never held
// whole and a project's hashing does not fault in fresh pages for every file.
core::Result<std::string> HashOpenFile(int fd, std::string_view full) {
  thread_local std::vector<char> buffer(256 * 1024);
  Sha256 hasher;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::PathError("read", std::string(full), errno);
    }
    if (n == 0) break;
    hasher.Update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hasher.FinishHex();
}

// The provenance file's hash when it is there and readable as a regular file; a link, a FIFO or
// anything else unreadable counts as absent, as a missing file does.
std::optional<std::string> ProvenanceHash(const std::string& root) {
  core::UniqueFd dir(::open((root + "/.oskaro").c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return std::nullopt;
  auto fd = OpenRegularAt(dir.get(), "provenance.json", root + "/.oskaro/provenance.json");
  if (!fd) return std::nullopt;
  auto hash = HashOpenFile(fd->get(), root + "/.oskaro/provenance.json");
  if (!hash) return std::nullopt;
  return *hash;
}

}  // namespace

bool IsSkippedFolder(std::string_view name) {
  return name == ".git" || name == "node_modules" || name == ".oskaro";
}

core::Result<Manifest> CalculateManifest(const std::string& root) {
  Manifest manifest;
  core::Error err = WalkLexically(root, [&](const WalkEntry& entry) -> core::Result<WalkStep> {
    switch (entry.kind) {
      case EntryKind::kSymlink:
        return SymlinkArtifactError(entry.full);
      case EntryKind::kDirectory:
        return IsSkippedFolder(entry.name) ? WalkStep::kSkip : WalkStep::kContinue;
      case EntryKind::kOther:
        return UnsupportedArtifactError(entry.full);
      case EntryKind::kRegular:
        break;
    }
    core::UniqueFd fd = TRY(OpenRegularAt(entry.dir_fd, entry.name, entry.full));
    manifest.file_hashes[entry.relative] = TRY(HashOpenFile(fd.get(), entry.full));
    return WalkStep::kContinue;
  });
  if (err) return err;

  Sha256 hasher;
  for (const auto& [path, hash] : manifest.file_hashes) {
    hasher.Update(path);
    hasher.Update(":");
    hasher.Update(hash);
    hasher.Update("\n");
  }
  if (std::optional<std::string> provenance = ProvenanceHash(root)) {
    hasher.Update("__provenance__:");
    hasher.Update(*provenance);
    hasher.Update("\n");
  }
  manifest.hash = hasher.FinishHex();
  return manifest;
}

}  // namespace tavelund::workspace::copyright
