#include "deploy/inspect.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "core/files.h"
#include "core/settings.h"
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

namespace {

// What the texts of the inspected files showed: the first student identifier and the first
// secret, each in path order.
struct TextFindings {
  core::Error student;
  core::Error secret;
};

// Scans one open file window by window for both kinds of finding still missing. Lines shorter
// than a window are scanned whole, as ScanContent scans a text; a longer line is seen in
// overlapping pieces, so a match shorter than the overlap is found wherever it lies.
core::Error ScanFile(int fd, const std::string& relative, const std::string& full, TextFindings& found) {
  // One entry whose text is refilled for every window, so its capacity is reused.
  thread_local std::map<std::string, std::string> one_file;
  one_file.clear();
  std::string& text = one_file[relative];
  return core::ReadInWindows(fd, full, {}, [&](std::string_view window, bool) {
    if (!found.student) {
      text.assign(window);
      if (core::Error hit = templates::CheckForStudentIdentifiers(one_file)) {
        found.student = core::Errorf("{}: {}", ErrStudentIdentifierBlocked, hit.message());
        return false;  // nothing after a student identifier changes the verdict
      }
    }
    if (!found.secret) {
      const std::vector<harness::SecretFinding> findings = harness::ScanContent(window);
      if (!findings.empty()) {
        found.secret = core::Errorf("{}: 파일 {} 에 민감 정보({}) 포함", ErrSecretBlocked, relative,
                                    findings.front().RuleName);
      }
    }
    return true;
  });
}

}  // namespace

bool IsPortableName(std::string_view name) {
  return name.find('\\') == std::string_view::npos && core::IsValidUtf8(name);
}

std::string InspectedFolder(const std::string& project_root) {
  std::string inspected = project_root + "/dist";
  struct stat info {};
  if (::lstat(inspected.c_str(), &info) != 0) inspected = project_root;
  return inspected;
}

core::Error FileTooLargeError(std::string_view relative, std::uint64_t size) {
  const std::uint64_t megabytes = (size + (1u << 20) - 1) >> 20;
  return core::Errorf("{}: 파일 {} 의 크기 {}MB", ErrDeployFileTooLarge, relative, megabytes);
}

core::Error RefuseOversizedFiles(const std::string& folder) {
  core::Error too_large;
  // Walk failures end this look quietly: the inspection's own walk reports them as it should.
  (void)copyright::WalkLexically(
      folder, [&](const copyright::WalkEntry& entry) -> core::Result<copyright::WalkStep> {
        if (entry.kind == copyright::EntryKind::kDirectory) {
          return copyright::IsSkippedFolder(entry.name) ? copyright::WalkStep::kSkip
                                                        : copyright::WalkStep::kContinue;
        }
        if (entry.kind != copyright::EntryKind::kRegular) return copyright::WalkStep::kContinue;
        struct stat info {};
        if (::fstatat(entry.dir_fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > settings::kMaxDeployFileBytes) {
          too_large = FileTooLargeError(entry.relative, static_cast<std::uint64_t>(info.st_size));
          return too_large;
        }
        return copyright::WalkStep::kContinue;
      });
  return too_large;
}

core::Error InspectDeployFiles(const std::string& project_root) {
  const std::string inspected = InspectedFolder(project_root);
  TRY(RefuseOversizedFiles(inspected));
  // Only dist travels in the archive; the sources are read under their Linux names as they are.
  const bool archived = inspected != project_root;

  TextFindings found;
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
        // The walk goes on after a finding, since an irregular entry anywhere outranks it.
        if (found.student) return copyright::WalkStep::kContinue;
        struct stat info {};
        if (::fstat(fd->get(), &info) == 0 &&
            static_cast<std::uint64_t>(info.st_size) > settings::kMaxDeployFileBytes) {
          return FileTooLargeError(entry.relative, static_cast<std::uint64_t>(info.st_size));
        }
        TRY(ScanFile(fd->get(), entry.relative, entry.full, found));
        return copyright::WalkStep::kContinue;
      });
  // The inspected folder itself being a link or an irregular file is refused the same way.
  if (core::Is(err, copyright::ErrSymlinkArtifact)) {
    return copyright::UnsupportedArtifactError(inspected);
  }
  if (err) return err;
  if (found.student) return found.student;
  if (found.secret) return found.secret;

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
