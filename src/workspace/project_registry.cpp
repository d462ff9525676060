#include "workspace/project_registry.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/time.h"
#include "core/unicode_case.h"
#include "harness/safe_path.h"
#include "workspace/errors.h"
#include "workspace/project_list_file.h"

namespace tavelund::workspace {

namespace fs = std::filesystem;

namespace {

std::string NormaliseSlug(std::string_view slug) { return core::ToLowerUnicode(core::TrimSpace(slug)); }

std::vector<Project>::iterator FindBySlug(std::vector<Project>& projects, std::string_view slug) {
  return std::find_if(projects.begin(), projects.end(),
                      [&](const Project& p) { return p.Slug == slug; });
}

// The loaded list and the position of `slug` in it; ErrProjectNotFound when it is not there.
struct Located {
  std::vector<Project> projects;
  std::size_t index = 0;
};
core::Result<Located> LoadAndLocate(const fs::path& file, std::string_view slug) {
  Located found{TRY(LoadProjects(file))};
  auto it = FindBySlug(found.projects, slug);
  if (it == found.projects.end()) return ErrProjectNotFound;
  found.index = static_cast<std::size_t>(it - found.projects.begin());
  return found;
}

std::string Now() { return core::FormatRFC3339(std::chrono::system_clock::now()); }

}  // namespace

bool IsValidSlug(std::string_view slug) {
  const auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (slug.empty() || slug.size() > 63 || !alnum(slug.front()) || !alnum(slug.back())) return false;
  return std::all_of(slug.begin(), slug.end(), [&](char c) { return alnum(c) || c == '-'; });
}

std::string DefaultRegistryPath() {
  return (core::LocalAppDataDir() / "TavelundEditor" / "projects.json").string();
}

std::string DefaultProjectsDir() { return (core::UserProfileDir() / "TavelundProjects").string(); }

ProjectRegistry::ProjectRegistry(fs::path file_path, fs::path projects_dir, TemplateApplier apply_template)
    : file_path_(std::move(file_path)),
      projects_dir_(std::move(projects_dir)),
      apply_template_(std::move(apply_template)) {}

core::Result<Project> ProjectRegistry::CreateProject(std::string_view name, std::string_view slug,
                                              std::string_view template_id) {
  const std::string trimmed_name(core::TrimSpace(name));
  if (trimmed_name.empty()) return ErrNameRequired;
  const std::string normalised = NormaliseSlug(slug);
  if (!IsValidSlug(normalised)) return ErrInvalidSlug;
  core::Result<std::string> dir = harness::EnsureUnderRoot(projects_dir_.string(), normalised);
  if (!dir) return core::Errorf("{}: {}", ErrInvalidSlug, dir.error().message());

  std::unique_lock lock(mu_);
  std::vector<Project> projects = TRY(LoadProjects(file_path_));
  if (FindBySlug(projects, normalised) != projects.end()) return ErrProjectExists;
  TRY(core::MakeDirs(*dir));

  const bool blank = template_id.empty() || template_id == "blank";
  if (blank) {
    const fs::path readme = fs::path(*dir) / "README.md";
    if (!fs::exists(readme)) {
      // A missing README is no reason to refuse the project.
      (void)core::WriteWholeFile(readme, fmt::format("# {}\n\nTavelund Editor Project (blank)\n", trimmed_name));
    }
  } else if (core::Error err = apply_template_(*dir, std::string(template_id), trimmed_name, normalised)) {
    std::error_code ignored;
    fs::remove_all(*dir, ignored);
    return err;
  }

  const std::string now = Now();
  Project project{.Name = trimmed_name,
                  .Slug = normalised,
                  .Template = blank ? "blank" : std::string(template_id),
                  .Path = *dir,
                  .CreatedAt = now,
                  .UpdatedAt = now};
  projects.push_back(project);
  TRY(SaveProjects(file_path_, projects));
  return project;
}

core::Result<std::vector<Project>> ProjectRegistry::ListProjects() const {
  std::shared_lock lock(mu_);
  return LoadProjects(file_path_);
}

core::Result<Project> ProjectRegistry::GetProject(std::string_view slug) const {
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::shared_lock lock(mu_);
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  return found.projects[found.index];
}

core::Result<Project> ProjectRegistry::RenameProject(std::string_view slug, std::string_view new_name) {
  const std::string trimmed_name(core::TrimSpace(new_name));
  if (trimmed_name.empty()) return ErrNameRequired;
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::unique_lock lock(mu_);
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  Project& project = found.projects[found.index];
  project.Name = trimmed_name;
  project.UpdatedAt = Now();
  TRY(SaveProjects(file_path_, found.projects));
  return project;
}

core::Error ProjectRegistry::DeleteProject(std::string_view slug) {
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::unique_lock lock(mu_);
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  const std::string path = found.projects[found.index].Path;
  found.projects.erase(found.projects.begin() + static_cast<std::ptrdiff_t>(found.index));
  TRY(SaveProjects(file_path_, found.projects));
  // The stored path comes from a file anyone can edit: only a folder inside the projects folder
  // is ever removed, never the projects folder itself or anything elsewhere.
  const core::Result<std::string> root = harness::EnsureUnderRoot(projects_dir_.string(), ".");
  const core::Result<std::string> inside = harness::EnsureUnderRoot(projects_dir_.string(), path);
  if (!path.empty() && root && inside && *inside != *root) {
    // The project is already gone from the list; a folder that will not go stays behind.
    std::error_code ignored;
    fs::remove_all(*inside, ignored);
  }
  return {};
}

}  // namespace tavelund::workspace
