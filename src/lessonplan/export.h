// Exporting a draft as a Markdown document, saved into a project when one is named.
#pragma once

#include "lessonplan/records.h"
#include "workspace/project_registry.h"

namespace tavelund::lessonplan {

// The document, its file name (ExportFileName) and, when `request` names a project and
// `projects` is given, the absolute path it was written to inside that project. The file is
// created or replaced whole (an existing file keeps its permission bits, a new one gets 0644);
// folders are never created. An unknown project, a name that leaves the project folder (through
// a link as well) or names the folder itself, a NUL in the name or the slug, and a failed write
// all leave `SavedPath` empty, write nothing and are logged; the export itself never fails, so the teacher always
// gets the text back.
ExportResult ExportDocument(const ExportRequest& request, const workspace::ProjectRegistry* projects);

}  // namespace tavelund::lessonplan
