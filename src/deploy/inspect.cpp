#include "deploy/inspect.h"

#include <sys/stat.h>

#include "core/utf8.h"
#include "deploy/errors.h"
#include "harness/secret_scanner.h"
#include "templates/student_identifiers.h"
#include "workspace/copyright/checker.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/manifest.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::deploy {

namespace copyright = workspace::copyright;

bool IsPortableName(std::string_view name) {
  return name.find('\\') == std::string_view::npos && core::IsValidUtf8(name);
}

core::Result<FileSet> ReadInspectedFiles(const std::string& project_root) {
  std::string inspected = project_root + "/dist";
  struct stat info {};
  if (::lstat(inspected.c_str(), &info) != 0) inspected = project_root;
  // Only dist travels in the archive; the sources are read under their Linux names as they are.
  const bool archived = inspected != project_root;

  FileSet files;
  core::Error err = copyright::WalkLexically(
      inspected, [&](const copyright::WalkEntry& entry) -> core::Result<copyright::WalkStep> {
        if (entry.kind == copyright::EntryKind::kDirectory) {
          if (copyright::IsSkippedFolder(entry.name)) return copyright::WalkStep::kSkip;
        }
        if (archived && !IsPortableName(entry.name)) {
          return copyright::UnsupportedArtifactError(entry.full);
        }
        if (entry.kind == copyright::EntryKind::kDirectory) return copyright::WalkStep::kContinue;
        if (entry.kind != copyright::EntryKind::kRegular) {
          return copyright::UnsupportedArtifactError(entry.full);
        }
        auto fd = copyright::OpenRegularAt(entry.dir_fd, entry.name, entry.full);
        // A file swapped for a link after it was listed is refused like any other irregular one.
        if (!fd && core::Is(fd.error(), copyright::ErrSymlinkArtifact)) {
          return copyright::UnsupportedArtifactError(entry.full);
        }
        if (!fd) return fd.error();
        files[entry.relative] = TRY(copyright::ReadAll(fd->get(), entry.full));
        return copyright::WalkStep::kContinue;
      });
  // The inspected folder itself being a link or an irregular file is refused the same way.
  if (core::Is(err, copyright::ErrSymlinkArtifact)) {
    return copyright::UnsupportedArtifactError(inspected);
  }
  if (err) return err;
  return files;
}

core::Error InspectDeployFiles(const std::string& project_root) {
  const FileSet files = TRY(ReadInspectedFiles(project_root));

  if (core::Error found = templates::CheckForStudentIdentifiers(files)) {
    return core::Errorf("{}: {}", ErrStudentIdentifierBlocked, found.message());
  }
  for (const auto& [path, content] : files) {
    const std::vector<harness::SecretFinding> findings = harness::ScanContent(content);
    if (!findings.empty()) {
      return core::Errorf("{}: 파일 {} 에 민감 정보({}) 포함", ErrSecretBlocked, path,
                          findings.front().RuleName);
    }
  }

  return JudgeCopyright(copyright::DefaultCheckerInstance()->CheckCopyright(
      core::Context::Background(), project_root, ""));
}

core::Error JudgeCopyright(const core::Result<copyright::CopyrightStatus>& status) {
  if (!status) return core::Errorf("저작권 검사를 완료하지 못했습니다: {}", status.error());
  if (status->TotalFiles == 0) return ErrNothingToInspect;
  if (status->FlaggedFiles > 0 || status->UnverifiedFiles > 0 || status->ReviewFiles > 0 ||
      status->PendingFiles > 0) {
    return core::Errorf("{} (제한 {}, 미확인 {}, 검토 {})", ErrRestrictedAssetBlocked,
                        status->FlaggedFiles, status->UnverifiedFiles, status->ReviewFiles);
  }
  return {};
}

}  // namespace tavelund::deploy
