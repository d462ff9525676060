#include "workspace/project_list_file.h"

#include <cerrno>

#include "core/files.h"
#include "core/json.h"
#include "core/strings.h"

namespace tavelund::workspace {

core::Result<std::vector<Project>> LoadProjects(const std::filesystem::path& file) {
  core::Result<std::string> text = core::ReadWholeFile(file);
  if (!text && core::IsNotExist(text.error())) {
    TRY(core::MakeDirs(file.parent_path()));
    // Readers take no lock: creating the file only where none exists keeps a list another
    // process has just saved from being cut back to "[]".
    core::Error created = core::CreateNewFile(file, "[]");
    const auto* detail = core::As<core::PathErrorDetail>(created);
    if (!created) return std::vector<Project>{};
    if (!detail || detail->err != EEXIST) return created;
    text = core::ReadWholeFile(file);
  }
  if (!text) return text.error();
  const std::string_view trimmed = core::TrimSpace(*text);
  std::vector<Project> projects;
  if (trimmed.empty() || trimmed == "[]") return projects;
  if (core::Error err = json::Read(trimmed, projects)) {
    return core::Errorf("projects.json 파싱 실패: {}", err);
  }
  return projects;
}

core::Error SaveProjects(const std::filesystem::path& file, const std::vector<Project>& projects) {
  TRY(core::MakeDirs(file.parent_path()));
  return core::WriteFileAtomic(file, json::Write(projects, json::Style::kIndented));
}

}  // namespace tavelund::workspace
