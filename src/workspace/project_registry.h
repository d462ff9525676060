// The teacher's list of local projects: one folder each under the projects folder, listed in
// projects.json. The list is read afresh for every operation and never cached. Changes are
// serialised inside the process by a reader/writer lock and between processes (the window,
// serve mode, command-line calls) by ProjectListLock; each change re-reads the list under both.
#pragma once

#include <chrono>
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

// Writes a new project's files from a template: (folder, template id, name, slug). On failure it
// must leave the folder as it found it (files it made removed, files it replaced restored): the
// folder may be one the teacher already had.
using TemplateApplier = std::function<core::Error(const std::string& project_dir,
                                                  const std::string& template_id,
                                                  const std::string& name, const std::string& slug)>;

class ProjectRegistry {
 public:
  // How long a change waits for another process to finish its own.
  static constexpr std::chrono::milliseconds kListLockTimeout{10'000};

  // Removes temporary files a crashed process left beside the list, when no other process is
  // changing it right now; nothing else on disk is touched.
  ProjectRegistry(std::filesystem::path file_path, std::filesystem::path projects_dir,
                  TemplateApplier apply_template,
                  std::chrono::milliseconds list_lock_timeout = kListLockTimeout);

  // Creates the folder (an existing one is reused), writes the template or a blank README, and
  // appends the entry. Errors: ErrNameRequired, ErrInvalidSlug (also wrapped around a safe-path
  // refusal, a NUL, or a project folder that is a link), ErrProjectExists, ErrProjectListBusy,
  // a template failure (a folder made by this call is removed again; a folder that existed keeps
  // everything the teacher had in it), load and save failures.
  core::Result<Project> CreateProject(std::string_view name, std::string_view slug,
                                      std::string_view template_id);
  // Every project in stored order; empty, never absent.
  core::Result<std::vector<Project>> ListProjects() const;
  // Slug arguments below are trimmed and lower-cased; one holding a NUL gives ErrInvalidSlug.
  // A copy of the entry. Errors: ErrProjectNotFound, load failures.
  core::Result<Project> GetProject(std::string_view slug) const;
  // Changes the name and updatedAt only. Errors: ErrNameRequired (checked first),
  // ErrProjectNotFound, ErrProjectListBusy, load and save failures.
  core::Result<Project> RenameProject(std::string_view slug, std::string_view new_name);
  // Removes the entry, then the folder it names, only when that stored path is absolute, lies
  // below the projects folder and is named by no other entry; no link on the way or inside is
  // followed. A folder that is not removed is left and the call still succeeds. Errors:
  // ErrProjectNotFound, ErrProjectListBusy, load and save failures.
  core::Error DeleteProject(std::string_view slug);

  const std::filesystem::path& file_path() const { return file_path_; }
  const std::filesystem::path& projects_dir() const { return projects_dir_; }

 private:
  // The folder of a new project, made (or found) below the projects folder; whether this call
  // made it. Errors: ErrInvalidSlug when the name is taken by a link or a file; mkdir failures.
  struct ProjectFolder;
  core::Result<ProjectFolder> MakeProjectFolder(const std::string& slug) const;
  void RemoveProjectFolder(const std::string& stored_path, const std::vector<Project>& remaining) const;

  mutable std::shared_mutex mu_;
  const std::filesystem::path file_path_;
  const std::filesystem::path projects_dir_;
  const TemplateApplier apply_template_;
  const std::chrono::milliseconds list_lock_timeout_;
};

// Whether `slug` matches ^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$.
bool IsValidSlug(std::string_view slug);

// <local application data>/TavelundEditor/projects.json
std::string DefaultRegistryPath();
// <user profile>/TavelundProjects
std::string DefaultProjectsDir();

}  // namespace tavelund::workspace
