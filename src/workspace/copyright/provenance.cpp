/*
 * Reads the provenance file and other regular files beneath a project root. OpenRegularBeneath
 * does the opening for both other functions. It and ReadRegularBeneath pass errors on, while
 * LoadProvenance turns each failure into an empty map, so its callers cannot tell a broken file
 * from no records.
 */
#include "workspace/copyright/provenance.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "core/files.h"
#include "core/time.h"
#include "harness/safe_path.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::workspace::copyright {

core::Result<core::UniqueFd> OpenRegularBeneath(const harness::RootedFolder& folder,
                                                std::string_view relative) {
  const harness::RootedPath path = TRY(folder.Locate(relative));
  // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below can refuse it.
  core::UniqueFd fd =
      TRY(folder.OpenAt(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return UnsupportedArtifactError(path.absolute);
  }
  return fd;
}

core::Result<std::string> ReadRegularBeneath(const harness::RootedFolder& folder,
                                             std::string_view relative) {
  // Located here as well because the read error needs the absolute path.
  const harness::RootedPath path = TRY(folder.Locate(relative));
  core::UniqueFd fd = TRY(OpenRegularBeneath(folder, relative));
  return ReadAll(fd.get(), path.absolute);
}

std::map<std::string, ProvenanceRecord> LoadProvenance(const std::string& root) {
  if (!harness::EnsureUnderRoot(root, kProvenanceFile)) return {};
  auto folder = harness::RootedFolder::Open(root);
  if (!folder) return {};
  auto fd = OpenRegularBeneath(*folder, kProvenanceFile);
  if (!fd) return {};
  auto text = core::ReadUpTo(fd->get(), kMaxProvenanceBytes, root + "/" + std::string(kProvenanceFile));
  if (!text || text->size() > kMaxProvenanceBytes) return {};
  std::vector<ProvenanceRecord> records;
  if (json::Read(*text, records)) return {};
  std::map<std::string, ProvenanceRecord> by_path;
  for (ProvenanceRecord& record : records) {
    // A time that does not parse makes the whole file undecodable, as any other type error does.
    if (!record.UpdatedAt.empty() && !core::ParseRFC3339(record.UpdatedAt)) return {};
    // The key is copied before the assignment moves the record, so FilePath is still whole when it
    // is read.
    by_path[record.FilePath] = std::move(record);
  }
  return by_path;
}

}  // namespace tavelund::workspace::copyright
