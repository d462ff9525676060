#include "workspace/project_list_file.h"

#include "core/files.h"
#include "core/json.h"
#include "core/strings.h"

namespace tavelund::workspace {

core::Result<std::vector<Project>> LoadProjects(const std::filesystem::path& file) {
  core::Result<std::string> text = core::ReadWholeFile(file);
  if (!text && core::IsNotExist(text.error())) {
    TRY(core::MakeDirs(file.parent_path()));
    TRY(core::WriteWholeFile(file, "[]"));
    return std::vector<Project>{};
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
