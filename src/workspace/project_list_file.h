// The stored project list (projects.json): a JSON array written with two-space indentation and
// no trailing newline, `[]` when empty.
#pragma once

#include <filesystem>
#include <vector>

#include "core/result.h"
#include "workspace/project.h"

namespace tavelund::workspace {

// Reads the list. A missing file is created holding `[]` (never over a file that appeared
// meanwhile). Blank text, `[]` and `null` read as
// an empty list. Text that does not decode fails with "projects.json 파싱 실패: <reason>" and
// the file is left exactly as it is.
core::Result<std::vector<Project>> LoadProjects(const std::filesystem::path& file);

// Writes the whole list through a temporary file renamed over the old one, so an interrupted
// save leaves the previous list intact.
core::Error SaveProjects(const std::filesystem::path& file, const std::vector<Project>& projects);

}  // namespace tavelund::workspace
