#include "deploy/check_findings.h"

#include <algorithm>

#include "core/files.h"
#include "harness/secret_scanner.h"
#include "templates/student_data_forms.h"
#include "workspace/copyright/manifest.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::deploy {

namespace copyright = workspace::copyright;

namespace {

std::int64_t LineAt(std::string_view piece, std::size_t offset, std::int64_t first_line) {
  return first_line + std::count(piece.begin(), piece.begin() + std::min(offset, piece.size()), '\n');
}

std::string SecretMessage(const harness::SecretFinding& f) {
  if (f.Category == "student_pii") return "학생 개인정보(" + f.RuleName + ")로 보이는 값 " + f.Masked;
  if (f.Category == "ssn" || f.Category == "phone") return "개인정보로 보이는 값 " + f.Masked;
  return "비밀 키/토큰으로 보이는 값(" + f.RuleName + ") " + f.Masked;
}

void ScanFile(int fd, const std::string& relative, const std::string& full, std::vector<CheckFinding>& out) {
  std::int64_t first_line = 1;
  bool first_piece = true;
  // Windows end after a line feed whenever one lies in them, so lines arrive whole; a cut inside
  // an overlong line repeats no line feed, so counting them keeps the line numbers right. Read
  // errors end the listing of this file quietly: the gate's own reading reports them.
  (void)core::ReadInWindows(fd, full, {.window = 1u << 20}, [&](std::string_view piece, bool) {
    // A NUL in the first window marks the file as binary and ends its scan before either scanner
    // has run. Later windows are not tested for it.
    if (first_piece && piece.find('\0') != std::string_view::npos) return false;
    first_piece = false;
    for (const templates::StudentDataMatch& m : templates::FindStudentData(piece)) {
      out.push_back({.file = relative,
                     .line = LineAt(piece, m.offset, first_line),
                     .kind = "student",
                     .message = StudentDataMessage(m.form, m.text),
                     .rule = m.form});
    }
    for (const harness::SecretFinding& f : harness::ScanContent(piece)) {
      out.push_back({.file = relative,
                     .line = first_line + f.Line - 1,
                     .kind = f.Category == "student_pii" ? "student" : "secret",
                     .message = SecretMessage(f),
                     .rule = f.RuleName});
    }
    // Must come after both scanners, which need the number of this piece's first line, not of the
    // next one's.
    first_line += std::count(piece.begin(), piece.end(), '\n');
    return true;
  });
}

}  // namespace

std::string StudentDataMessage(std::string_view form, std::string_view text) {
  if (form == "name_list") {
    return "학생 이름 목록으로 보이는 배열 (\"" + std::string(text) + "\" 등)";
  }
  if (form == "name_number") return "학생 이름과 번호로 보이는 값 \"" + std::string(text) + "\"";
  return "학생 식별자 키워드 \"" + std::string(text) + "\"";
}

ContentFindings FindContentProblems(const std::string& project_root) {
  std::vector<CheckFinding> all;
  // Walk errors end the listing quietly: the gate reports them as the verdict.
  (void)copyright::WalkLexically(
      project_root, [&](const copyright::WalkEntry& entry) -> core::Result<copyright::WalkStep> {
        if (entry.kind == copyright::EntryKind::kDirectory) {
          return copyright::IsSkippedFolder(entry.name) ? copyright::WalkStep::kSkip
                                                        : copyright::WalkStep::kContinue;
        }
        if (entry.kind != copyright::EntryKind::kRegular) return copyright::WalkStep::kContinue;
        // A file that cannot be opened adds nothing, and the walk goes on to the next entry.
        auto fd = copyright::OpenRegularAt(entry.dir_fd, entry.name, entry.full);
        if (fd) ScanFile(fd->get(), entry.relative, entry.full, all);
        return copyright::WalkStep::kContinue;
      });
  // The sort is stable, so matches on the same line of a window keep the order of scanning:
  // student data first, then what the secret scanner found.
  std::stable_sort(all.begin(), all.end(), [](const CheckFinding& a, const CheckFinding& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  ContentFindings result;
  // Cutting after the sort keeps the first findings by file and line. The surplus has to be
  // counted before resize: five over the limit gives a `left_out` of 5.
  if (all.size() > kMaxCheckFindings) {
    result.left_out = all.size() - kMaxCheckFindings;
    all.resize(kMaxCheckFindings);
  }
  result.findings = std::move(all);
  return result;
}

std::vector<CheckFinding> CopyrightFindings(const copyright::CopyrightStatus& status) {
  std::vector<CheckFinding> out;
  for (const copyright::CopyrightFinding& f : status.Findings) {
    if (f.Status == "clean") continue;
    out.push_back({.file = f.FilePath,
                   .line = 0,
                   .kind = f.Status == "flagged" ? "restricted" : "provenance",
                   .message = f.Message});
  }
  return out;
}

}  // namespace tavelund::deploy
