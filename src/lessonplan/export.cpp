#include "lessonplan/export.h"

#include <string>
#include <string_view>

#include "core/files.h"
#include "core/log.h"
#include "core/result.h"
#include "core/strings.h"
#include "harness/safe_path.h"
#include "lessonplan/markdown.h"

namespace tavelund::lessonplan {

namespace {

// The path written inside the project, or the reason nothing was written.
core::Result<std::string> SaveIntoProject(const workspace::ProjectRegistry& projects,
                                          std::string_view slug, std::string_view file_name,
                                          std::string_view markdown) {
  const workspace::Project project = TRY(projects.GetProject(slug));
  // The system calls stop at a NUL, so the file written would not be the one reported.
  if (file_name.find('\0') != std::string_view::npos) {
    return core::Error::New("file name contains a NUL byte");
  }
  const std::string target = TRY(harness::EnsureUnderRoot(project.Path, file_name));
  // A name such as "." or "a/.." resolves to the project folder itself; replacing it would
  // stage the text in the folder above the project.
  if (target == TRY(harness::EnsureUnderRoot(project.Path, "."))) {
    return core::Error::New("file name names the project folder itself");
  }
  // Through a temporary file and a rename, so a failed write never leaves a half-replaced plan.
  TRY(core::WriteFileAtomic(target, markdown, 0644));
  return target;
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
