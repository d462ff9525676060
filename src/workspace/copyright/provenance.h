// What the teacher registered about assets' origins, read from .oskaro/provenance.json.
#pragma once

#include <map>
#include <string>

#include "core/result.h"
#include "core/unique_fd.h"
#include "harness/safe_path_fs.h"
#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

inline constexpr std::string_view kMetadataFolder = ".oskaro";
inline constexpr std::string_view kProvenanceFile = ".oskaro/provenance.json";
inline constexpr std::string_view kUsageHistoryFile = ".oskaro/usage-history.json";

// The records keyed by filePath (a later record for the same path wins). Never fails: a path
// outside the root, a missing, unreadable or non-regular file (a link or FIFO is not opened
// as one), or a text that does not decode as a list of records (times included) all give an
// empty map.
std::map<std::string, ProvenanceRecord> LoadProvenance(const std::string& root);

// The regular file `relative` beneath `folder`, opened for reading without following a link at
// its end and without waiting on a FIFO. Errors: RootedFolder's, "unsupported artifact: …" for a
// non-regular file.
core::Result<core::UniqueFd> OpenRegularBeneath(const harness::RootedFolder& folder,
                                                std::string_view relative);

// The content of the regular file `relative` beneath `folder` (OpenRegularBeneath, then read
// whole). Errors: OpenRegularBeneath's, "read …".
core::Result<std::string> ReadRegularBeneath(const harness::RootedFolder& folder,
                                             std::string_view relative);

// The provenance file is the teacher's own list of records; one larger than this is not such a
// list, and is treated as undecodable rather than read whole.
inline constexpr std::size_t kMaxProvenanceBytes = 16u << 20;

}  // namespace tavelund::workspace::copyright
