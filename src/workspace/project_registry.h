// The teacher's list of local projects: one folder each under the projects folder, listed in
// projects.json. The list is read afresh for every operation and never cached.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "workspace/project.h"

namespace tavelund::workspace {

// Writes a new project's files from a template: (folder, template id, name, slug).
using TemplateApplier = std::function<core::Error(const std::string& project_dir,
                                                  const std::string& template_id,
                                                  const std::string& name, const std::string& slug)>;

class ProjectRegistry {
 public:
  ProjectRegistry(std::filesystem::path file_path, std::filesystem::path projects_dir,
           TemplateApplier apply_template);

  // Creates the folder (an existing one is reused), writes the template or a blank README, and
  // appends the entry. Errors: ErrNameRequired, ErrInvalidSlug (also wrapped around a safe-path
  // refusal), ErrProjectExists, a template failure (the folder is removed again), load and save
  // failures.
  core::Result<Project> CreateProject(std::string_view name, std::string_view slug,
                                      std::string_view template_id);
  // Every project in stored order; empty, never absent.
  core::Result<std::vector<Project>> ListProjects() const;
  // A copy of the entry. Errors: ErrProjectNotFound, load failures.
  core::Result<Project> GetProject(std::string_view slug) const;
  // Changes the name and updatedAt only. Errors: ErrNameRequired (checked first),
  // ErrProjectNotFound, load and save failures.
  core::Result<Project> RenameProject(std::string_view slug, std::string_view new_name);
  // Removes the entry, then the folder when it lies inside the projects folder (a folder that
  // cannot be removed is left and the call still succeeds). Errors: ErrProjectNotFound, load and save failures.
  core::Error DeleteProject(std::string_view slug);

  const std::filesystem::path& file_path() const { return file_path_; }
  const std::filesystem::path& projects_dir() const { return projects_dir_; }

 private:
  mutable std::shared_mutex mu_;
  const std::filesystem::path file_path_;
  const std::filesystem::path projects_dir_;
  const TemplateApplier apply_template_;
};

// Whether `slug` matches ^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$.
bool IsValidSlug(std::string_view slug);

// <local application data>/TavelundEditor/projects.json
std::string DefaultRegistryPath();
// <user profile>/TavelundProjects
std::string DefaultProjectsDir();

}  // namespace tavelund::workspace
