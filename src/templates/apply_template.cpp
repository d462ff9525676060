#include "templates/apply_template.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "core/files.h"
#include "harness/agent_rules/install_harness_templates.h"
#include "harness/safe_path.h"
#include "templates/catalogue.h"
#include "templates/placeholders.h"
#include "templates/student_identifiers.h"

namespace tavelund::templates {

namespace {

core::Error WriteUnderRoot(const std::string& project_dir, const std::string& relative,
                           std::string_view bytes) {
  const std::string path = TRY(harness::EnsureUnderRoot(project_dir, relative));
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (core::Error err = core::MakeDirs(parent)) return err;
  return core::WriteWholeFile(path, bytes, 0644);
}

bool Missing(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

core::Error WriteTemplate(const std::string& project_dir, const TemplateInfo& info,
                          std::string_view requested_id, std::string_view project_name,
                          std::string_view project_slug) {
  if (core::Error err = CheckForStudentIdentifiers(info.Files)) return err;
  if (core::Error err = core::MakeDirs(project_dir)) return err;

  for (const auto& [relative, text] : info.Files) {
    const std::string filled = FillPlaceholders(relative, text, project_name, project_slug);
    if (core::Error err = WriteUnderRoot(project_dir, relative, filled)) return err;
  }
  for (const auto& [relative, bytes] : info.Assets) {
    if (core::Error err = WriteUnderRoot(project_dir, relative, bytes)) return err;
  }

  const std::string readme = (std::filesystem::path(project_dir) / "README.md").string();
  if (Missing(readme)) {
    // The README is a courtesy: a project without one is still complete.
    (void)core::WriteWholeFile(
        readme, fmt::format("# {}\n\nTavelund Editor Project ({})\n", project_name, requested_id),
        0644);
  }
  // The project works without its harness files; creation must not fail over them.
  (void)harness::InstallHarnessTemplates(project_dir);
  return {};
}

core::Error ApplyTemplate(const std::string& project_dir, std::string_view template_id,
                          std::string_view project_name, std::string_view project_slug) {
  core::Result<const TemplateInfo*> found = GetTemplate(template_id);
  if (!found) found = GetTemplate(kDefaultTemplateID);
  if (!found) return found.error();
  return WriteTemplate(project_dir, **found, template_id, project_name, project_slug);
}

}  // namespace tavelund::templates
