// Registering where a project file came from, so the teacher never edits the provenance file by
// hand. The editor writes the file the checker reads (.oskaro/provenance.json), keeping the
// records already there and the file's shape: a JSON array of records, two-space indentation.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/time.h"
#include "workspace/copyright/records.h"

namespace tavelund::workspace::copyright {

// Whether `licence` says nothing: blank, or a stand-in ("TODO", "unknown", "-", "모름", "미정" …)
// in any letter case and with any surrounding blanks.
bool IsPlaceholderLicence(std::string_view licence);

// Adds `record` to the provenance file of the project `root`, replacing the record of the same
// file, and returns the record as stored (trimmed, `updatedAt` set from `now`). The file is
// changed under an exclusive lock (.oskaro/provenance.json.lock) shared with other editor
// processes and replaced whole through a temporary file and a rename, so a reader never sees it
// half written. Errors: ErrProvenanceLicenceMissing, ErrProvenanceSourceMissing,
// ErrProvenanceFileUnknown (not a regular file of the project, a path spelt otherwise than the
// checker names it, or inside .git, node_modules or .oskaro), ErrProvenanceFileDamaged (the
// existing file is left untouched), ErrProvenanceBusy, and the file system's errors.
core::Result<ProvenanceRecord> SaveProvenanceRecord(const std::string& root, ProvenanceRecord record,
                                                    core::SystemTime now);

}  // namespace tavelund::workspace::copyright
