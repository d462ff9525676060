#include "templates/apply_template.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/files.h"
#include "harness/agent_rules/install_harness_templates.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "templates/catalogue.h"
#include "templates/placeholders.h"
#include "templates/student_identifiers.h"

namespace tavelund::templates {

namespace {

using harness::RootedFolder;
using harness::RootedPath;

// A teacher's file of the same name is kept in memory until the template is complete, so that a
// failure can put it back; anything larger is not worth replacing blind.
constexpr std::size_t kMaxRestorableBytes = 64 * 1024 * 1024;

// What writing the template changed, so a failure can take it back.
class Journal {
 public:
  explicit Journal(const RootedFolder& root) : root_(root) {}

  // Writes `bytes` to `path`, remembering whether a file was there before and what it held.
  core::Error Write(const RootedPath& path, std::string_view bytes) {
    Entry entry{.path = path};
    core::Result<core::UniqueFd> old = root_.OpenAt(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (old && ::fstat(old->get(), &info) == 0 && S_ISREG(info.st_mode)) {
      entry.old_bytes = TRY(core::ReadUpTo(old->get(), kMaxRestorableBytes, path.absolute));
      if (entry.old_bytes->size() > kMaxRestorableBytes) return core::PathError("read", path.absolute, EFBIG);
    }
    // Only where nothing stood may a failed write's leftover be removed again: a FIFO or
    // folder in the way belongs to the teacher.
    const bool nothing_there = !old && core::IsNotExist(old.error());
    if (old) old->Reset();
    core::Error err = root_.WriteFile(path, bytes, 0644, /*make_parents=*/true, &folders_);
    if (!err || entry.old_bytes || nothing_there) entries_.push_back(std::move(entry));
    return err;
  }

  // Restores replaced files, removes new ones and then the folders made for them (those left
  // empty). Failures here change nothing about the failure being reported.
  void Undo() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->old_bytes) {
        (void)root_.WriteFile(it->path, *it->old_bytes, 0644, /*make_parents=*/false);
      } else {
        (void)root_.RemoveFile(it->path);
      }
    }
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      if (core::Result<RootedPath> folder = root_.Locate(*it)) (void)root_.RemoveEmptyFolder(*folder);
    }
  }

 private:
  struct Entry {
    RootedPath path;
    std::optional<std::string> old_bytes;  // absent: the file is new
  };
  const RootedFolder& root_;
  std::vector<Entry> entries_;
  std::vector<std::string> folders_;
};

}  // namespace

core::Error WriteTemplate(const std::string& project_dir, const TemplateInfo& info,
                          std::string_view requested_id, std::string_view project_name,
                          std::string_view project_slug) {
  if (core::Error err = CheckForStudentIdentifiers(info.Files)) return err;
  // Every path is judged before anything is written, so a refusal leaves no trace.
  for (const auto& [relative, text] : info.Files) TRY(harness::EnsureUnderRoot(project_dir, relative));
  for (const auto& [relative, bytes] : info.Assets) TRY(harness::EnsureUnderRoot(project_dir, relative));

  const RootedFolder root = TRY(RootedFolder::OpenOrCreate(project_dir));
  Journal journal(root);
  const auto write = [&](const std::string& relative, std::string_view bytes) -> core::Error {
    const RootedPath path = TRY(root.Locate(relative));
    return journal.Write(path, bytes);
  };
  for (const auto& [relative, text] : info.Files) {
    if (core::Error err = write(relative, FillPlaceholders(relative, text, project_name, project_slug))) {
      journal.Undo();
      return err;
    }
  }
  for (const auto& [relative, bytes] : info.Assets) {
    if (core::Error err = write(relative, bytes)) {
      journal.Undo();
      return err;
    }
  }

  // The README is a courtesy: a project without one is still complete. It is written only
  // where nothing of that name exists.
  if (core::Result<RootedPath> readme = root.Locate("README.md")) {
    (void)root.CreateNewFile(
        *readme, fmt::format("# {}\n\nTavelund Editor Project ({})\n", project_name, requested_id), 0644);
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
