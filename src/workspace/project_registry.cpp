#include "workspace/project_registry.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <sys/stat.h>

#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/strings.h"
#include "core/time.h"
#include "core/unicode_case.h"
#include "harness/errors.h"
#include "harness/lexical_path.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "workspace/errors.h"
#include "workspace/project_list_file.h"
#include "workspace/project_list_lock.h"

namespace tavelund::workspace {

namespace fs = std::filesystem;

namespace {

std::string NormaliseSlug(std::string_view slug) { return core::ToLowerUnicode(core::TrimSpace(slug)); }

// The system calls stop at a NUL: a slug holding one would name a shorter one's folder.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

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

ProjectRegistry::ProjectRegistry(fs::path file_path, fs::path projects_dir, TemplateApplier apply_template,
                                 std::chrono::milliseconds list_lock_timeout)
    : file_path_(std::move(file_path)),
      projects_dir_(std::move(projects_dir)),
      apply_template_(std::move(apply_template)),
      list_lock_timeout_(list_lock_timeout) {
  // Every save writes its temporary file under the list lock, so while this process holds the
  // lock any temporary file there is a dead process's leftover. A busy lock means someone is at
  // work; the next start cleans up instead.
  struct stat folder {};
  if (::stat(file_path_.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return;
  core::Result<std::optional<ProjectListLock>> lock = ProjectListLock::TryAcquire(file_path_);
  if (lock && *lock) {
    if (core::Error err = core::RemoveAtomicWriteLeftovers(file_path_)) {
      core::Logf("project list: leftover temporary files not removed: {}", err);
    }
  }
}

struct ProjectRegistry::ProjectFolder {
  harness::RootedFolder projects;
  harness::RootedPath path;
  bool made_here = false;
};

core::Result<ProjectRegistry::ProjectFolder> ProjectRegistry::MakeProjectFolder(const std::string& slug) const {
  harness::RootedFolder projects = TRY(harness::RootedFolder::OpenOrCreate(projects_dir_.string()));
  harness::RootedPath path = TRY(projects.Locate(slug));
  std::vector<std::string> created;
  core::Result<core::UniqueFd> folder = projects.MakeDirs(path, &created);
  if (!folder) {
    if (core::Is(folder.error(), harness::ErrOutsideRoot)) {
      return core::Errorf("{}: {}", ErrInvalidSlug, folder.error().message());
    }
    return folder.error();
  }
  // A link that stays inside the projects folder would make two projects share one folder.
  struct stat entry {};
  if (::lstat(path.absolute.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) {
    return core::Errorf("{}: {}", ErrInvalidSlug, harness::ErrOutsideRoot.message());
  }
  return ProjectFolder{std::move(projects), std::move(path), !created.empty()};
}

core::Result<Project> ProjectRegistry::CreateProject(std::string_view name, std::string_view slug,
                                              std::string_view template_id) {
  const std::string trimmed_name(core::TrimSpace(name));
  if (trimmed_name.empty()) return ErrNameRequired;
  const std::string normalised = NormaliseSlug(slug);
  if (!IsValidSlug(normalised)) return ErrInvalidSlug;
  core::Result<std::string> dir = harness::EnsureUnderRoot(projects_dir_.string(), normalised);
  if (!dir) return core::Errorf("{}: {}", ErrInvalidSlug, dir.error().message());

  std::unique_lock lock(mu_);
  const ProjectListLock list_lock = TRY(ProjectListLock::Acquire(file_path_, list_lock_timeout_));
  std::vector<Project> projects = TRY(LoadProjects(file_path_));
  if (FindBySlug(projects, normalised) != projects.end()) return ErrProjectExists;
  const ProjectFolder folder = TRY(MakeProjectFolder(normalised));

  const bool blank = template_id.empty() || template_id == "blank";
  if (blank) {
    // Written only where no README exists; a missing README is no reason to refuse the project.
    if (core::Result<harness::RootedPath> readme = folder.projects.Locate(normalised + "/README.md")) {
      (void)folder.projects.CreateNewFile(
          *readme, fmt::format("# {}\n\nTavelund Editor Project (blank)\n", trimmed_name));
    }
  } else if (core::Error err = apply_template_(*dir, std::string(template_id), trimmed_name, normalised)) {
    // The template has taken back what it wrote. Only a folder this call made goes as well:
    // a folder the teacher already had keeps every file that was in it.
    if (folder.made_here) (void)folder.projects.RemoveTree(folder.path);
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
  if (HasNul(slug)) return ErrInvalidSlug;
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::shared_lock lock(mu_);
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  return found.projects[found.index];
}

core::Result<Project> ProjectRegistry::RenameProject(std::string_view slug, std::string_view new_name) {
  const std::string trimmed_name(core::TrimSpace(new_name));
  if (trimmed_name.empty()) return ErrNameRequired;
  if (HasNul(slug)) return ErrInvalidSlug;
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::unique_lock lock(mu_);
  const ProjectListLock list_lock = TRY(ProjectListLock::Acquire(file_path_, list_lock_timeout_));
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  Project& project = found.projects[found.index];
  project.Name = trimmed_name;
  project.UpdatedAt = Now();
  TRY(SaveProjects(file_path_, found.projects));
  return project;
}

core::Error ProjectRegistry::DeleteProject(std::string_view slug) {
  if (HasNul(slug)) return ErrInvalidSlug;
  const std::string normalised = NormaliseSlug(slug);
  if (normalised.empty()) return ErrProjectNotFound;
  std::unique_lock lock(mu_);
  const ProjectListLock list_lock = TRY(ProjectListLock::Acquire(file_path_, list_lock_timeout_));
  Located found = TRY(LoadAndLocate(file_path_, normalised));
  const std::string path = found.projects[found.index].Path;
  found.projects.erase(found.projects.begin() + static_cast<std::ptrdiff_t>(found.index));
  TRY(SaveProjects(file_path_, found.projects));
  RemoveProjectFolder(path, found.projects);
  return {};
}

void ProjectRegistry::RemoveProjectFolder(const std::string& stored_path,
                                          const std::vector<Project>& remaining) const {
  // The stored path comes from a file anyone can edit. Only an absolute path strictly below the
  // projects folder is ever removed: a relative "b" would otherwise be read against the current
  // folder, or against the projects folder, and take project b with it.
  if (stored_path.empty() || stored_path.find('\0') != std::string::npos ||
      !harness::IsAbsPath(harness::kHostPathFlavor, stored_path)) {
    return;
  }
  core::Result<harness::RootedFolder> projects = harness::RootedFolder::Open(projects_dir_.string());
  if (!projects) return;
  core::Result<harness::RootedPath> target = projects->Locate(stored_path);
  if (!target || target->IsRoot()) return;
  // A hand-edited list may point two entries at one folder; the other project keeps it.
  for (const Project& other : remaining) {
    core::Result<harness::RootedPath> theirs = projects->Locate(other.Path);
    if (theirs && harness::IsAbsPath(harness::kHostPathFlavor, other.Path) && theirs->relative == target->relative) {
      return;
    }
  }
  // The project is already gone from the list; a folder that will not go stays behind.
  if (core::Error err = projects->RemoveTree(*target)) {
    core::Logf("project folder {} not fully removed: {}", core::Quote(target->absolute), err);
  }
}

}  // namespace tavelund::workspace
