// The copyright verdict on one file.
#pragma once

#include <optional>
#include <string>

#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

// The finding for `rel_path` under `root` whose content hash is `content_hash`. A record with a
// licence decides alone (flagged for proprietary or restricted, needs_review for KOGL types 3
// and 4, clean otherwise) without the file being read. Without one, the file is read (without
// following a link at its end or waiting on a FIFO): a path that fails the safe-path check or a
// file that cannot be read is unverified; a known open-source licence text makes it clean; then
// images and media are unverified, documents clean, copyright notices need review, and the rest
// is the teacher's own work. The file is read in windows and only until the verdict is known;
// of a file larger than settings::kMaxDeployFileBytes only about that much of its head is read.
CopyrightFinding evaluateFileCopyright(const std::string& root, const std::string& rel_path,
                                       const std::string& content_hash,
                                       const std::optional<ProvenanceRecord>& record);

}  // namespace tavelund::workspace::copyright
