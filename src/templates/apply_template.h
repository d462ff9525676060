// Writing a new project from a catalogue template.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "templates/template_info.h"

namespace tavelund::templates {

// Writes the template `template_id` (an unknown id falls back to "web-static") into
// `project_dir`: see WriteTemplate. Errors: a student-identifier finding in the template's texts
// (ErrStudentIdentifier, nothing written), a path refusal (harness::ErrOutsideRoot, unchanged,
// nothing written; also for a link in the folder that leads out of it), or the folder or file
// failure ("mkdir ...", "open ...", "write ..."), after which what was written is taken back:
// new files and folders removed, files of the same name that were there restored.
core::Error ApplyTemplate(const std::string& project_dir, std::string_view template_id,
                          std::string_view project_name, std::string_view project_slug);

// Writes `info` into `project_dir`: checks its texts for student identifiers and its paths,
// creates the folder (0755), writes each text file with its placeholders filled and each asset
// unchanged (0644, replacing existing files), writes "README.md" naming `requested_id` unless
// one exists, and installs the harness files (their failure ignored). Every file is written
// beneath the folder on disk: no link leads a write out of it. Errors as ApplyTemplate.
core::Error WriteTemplate(const std::string& project_dir, const TemplateInfo& info,
                          std::string_view requested_id, std::string_view project_name,
                          std::string_view project_slug);

}  // namespace tavelund::templates
