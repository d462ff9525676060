#include "lessonplan/export.h"

#include <string>
#include <string_view>

#include "core/files.h"
#include "core/log.h"
#include "core/result.h"
#include "core/strings.h"
#include "harness/safe_path.h"
#include "harness/safe_path_fs.h"
#include "lessonplan/markdown.h"

namespace tavelund::lessonplan {

namespace {

// The path written inside the project, or the reason nothing was written.
core::Result<std::string> SaveIntoProject(const workspace::ProjectRegistry& projects,
                                          std::string_view slug, std::string_view file_name,
                                          std::string_view markdown) {
  const workspace::Project project = TRY(projects.GetProject(slug));
  // The system calls stop at a NUL, so the file written would not be the one reported.
  TRY(harness::EnsureUnderRoot(project.Path, file_name));
  const harness::RootedFolder root = TRY(harness::RootedFolder::Open(project.Path));
  const harness::RootedPath target = TRY(root.Locate(file_name));
  // A name such as "." or "a/.." resolves to the project folder itself; replacing it would
  // stage the text in the folder above the project.
  if (target.IsRoot()) return core::Error::New("file name names the project folder itself");
  // Through a temporary file and a rename, so a failed write never leaves a half-replaced plan;
  // a plan the teacher made private stays private.
  TRY(root.ReplaceFile(target, markdown, 0644));
  return target.absolute;
}

}  // namespace

ExportResult ExportDocument(const ExportRequest& request, const workspace::ProjectRegistry* projects) {
  ExportResult result{.FileName = ExportFileName(request.FileName, request.Draft),
                      .Markdown = RenderMarkdown(request.Draft)};
  if (request.ProjectSlug.empty() || projects == nullptr) return result;
  core::Result<std::string> saved =
      SaveIntoProject(*projects, request.ProjectSlug, result.FileName, result.Markdown);
  if (saved) {
    result.SavedPath = std::move(*saved);
  } else {
    core::Logf("hwpform: lesson plan {} not saved into project {}: {}",
               core::Quote(result.FileName), core::Quote(request.ProjectSlug), saved.error());
  }
  return result;
}

}  // namespace tavelund::lessonplan
