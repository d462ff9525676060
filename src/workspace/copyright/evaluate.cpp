#include "workspace/copyright/evaluate.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "core/files.h"
#include "core/settings.h"
#include "core/strings.h"
#include "core/time.h"
#include "harness/errors.h"
#include "workspace/copyright/linux_names.h"
#include "workspace/copyright/provenance.h"

namespace tavelund::workspace::copyright {

namespace {

std::string ToUpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// From the last dot of the last path element on, lower-cased; "" without a dot.
std::string ExtensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "";
  return core::ToLowerAscii(name.substr(dot));
}

bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

constexpr std::array<std::string_view, 4> kLicenceNames = {"MIT License", "Apache License",
                                                            "BSD-3-Clause", "Creative Commons"};
constexpr std::array<std::string_view, 2> kNotices = {"Copyright", "(c)"};

// What the rules look for in a file's content, searched as text (case-sensitive).
struct Markers {
  bool open_source_licence = false;
  bool copyright_notice = false;
};

// Reads the open file in windows until the rules are decided: a licence name settles the
// verdict at once; otherwise the content is searched for one, and for a notice when
// `want_notice`. The windows overlap by more than the longest text sought, so a text cut by a
// window's end is still found. Only about the head a deployable file can have is searched
// (settings::kMaxDeployFileBytes): a larger file is refused by the deploy gate whatever its
// verdict, and searching all of it could take minutes. None when the file cannot be read.
std::optional<Markers> FindMarkers(int fd, const std::string& full, bool want_notice) {
  Markers found;
  struct stat info {};
  const bool whole = ::fstat(fd, &info) == 0 &&
                     static_cast<std::uint64_t>(info.st_size) <= settings::kMaxDeployFileBytes;
  std::uint64_t searched = 0;
  const auto contains_any = [](std::string_view text, const auto& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
  };
  const core::Error err = core::ReadInWindows(fd, full, {}, [&](std::string_view window, bool) {
    if (contains_any(window, kLicenceNames)) {
      found.open_source_licence = true;
      return false;
    }
    if (want_notice && !found.copyright_notice) found.copyright_notice = contains_any(window, kNotices);
    searched += window.size();
    return whole || searched < settings::kMaxDeployFileBytes;
  });
  if (err) return std::nullopt;
  return found;
}

void Decide(CopyrightFinding& finding, std::string_view status, std::string_view license,
            std::string message, std::string_view fix = {}) {
  finding.Status = status;
  finding.License = license;
  finding.Message = std::move(message);
  finding.SuggestedFix = fix;
}

}  // namespace

CopyrightFinding evaluateFileCopyright(const std::string& root, const std::string& rel_path,
                                       const std::string& content_hash,
                                       const std::optional<ProvenanceRecord>& record) {
  CopyrightFinding finding;
  finding.ID = "chk_" + content_hash.substr(0, std::min<std::size_t>(10, content_hash.size()));
  finding.FilePath = rel_path;
  finding.ContentHash = content_hash;
  finding.CheckedAt = core::FormatRFC3339Nano(std::chrono::system_clock::now());

  if (record && !record->License.empty()) {
    finding.Source = record->Source;
    finding.Attribution = record->Attribution;
    const std::string upper = ToUpperAscii(record->License);
    if (ContainsAny(upper, {"PROPRIETARY", "RESTRICTED"})) {
      Decide(finding, "flagged", record->License,
             "비공개/상용 독점 라이선스로 표시되어 배포가 제한될 수 있습니다.",
             "오픈 라이선스(CC-BY, MIT 등) 또는 공공누리 허용 자산으로 교체하세요.");
    } else if (ContainsAny(upper, {"KOGL-TYPE-3", "KOGL-TYPE-4"})) {
      Decide(finding, "needs_review", record->License,
             "공공누리 제3/4유형은 변경 또는 상업적 이용에 제한이 있습니다.",
             "자산 변경 여부 및 사용 목적을 검토하거나 제1유형 자산으로 교체하세요.");
    } else {
      Decide(finding, "clean", record->License,
             fmt::format("적법한 출처 및 라이선스({})가 등록되어 있습니다.", record->License));
    }
    return finding;
  }

  // The names come from the project's own walk and are Linux names: read exactly as they are
  // (a leading blank, ":", "~" and "\" included), so a file is never judged by another's content.
  if (CheckProjectName(rel_path)) {
    Decide(finding, "unverified", "", "경로 검증 실패");
    return finding;
  }
  core::Result<core::UniqueFd> fd = OpenProjectFile(root, rel_path);
  if (!fd && core::Is(fd.error(), harness::ErrOutsideRoot)) {
    Decide(finding, "unverified", "", "경로 검증 실패");
    return finding;
  }
  const std::string ext = ExtensionOf(rel_path);
  // Only images, media and documents are decided without U7's notice search.
  const bool needs_notice = !IsOneOf(ext, {".png", ".svg", ".jpg", ".gif", ".jpeg", ".webp", ".wav",
                                           ".mov", ".mp3", ".mp4", ".md", ".txt", ".json"});
  std::optional<Markers> markers;
  if (fd) markers = FindMarkers(fd->get(), root + "/" + rel_path, needs_notice);
  if (!markers) {
    Decide(finding, "unverified", "", "파일 읽기 실패");
    return finding;
  }
  if (markers->open_source_licence) {
    Decide(finding, "clean", "Detected (Open Source)",
           "소스 코드 내 유효한 오픈소스 라이선스 선언이 확인되었습니다.");
  } else if (IsOneOf(ext, {".png", ".svg", ".jpg", ".gif", ".jpeg", ".webp"})) {
    Decide(finding, "unverified", "",
           "이미지 자산의 출처 및 이용허락(라이선스) 정보가 등록되지 않았습니다.",
           "출처 패널에서 저작권자 및 라이선스를 등록하거나 안전한 대체 자산으로 교체하세요.");
  } else if (IsOneOf(ext, {".wav", ".mov", ".mp3", ".mp4"})) {
    Decide(finding, "unverified", "", "미디어 자산의 출처 및 라이선스 등록이 필요합니다.",
           "공공누리 또는 CC 라이선스 음원/영상 출처를 명시하세요.");
  } else if (IsOneOf(ext, {".md", ".txt", ".json"})) {
    Decide(finding, "clean", "Project Default", "프로젝트 기본 문서 자산입니다.");
  } else if (markers->copyright_notice) {
    Decide(finding, "needs_review", "",
           "외부 저작권 표기가 포함되어 있습니다. 출처 정보 보완이 권장됩니다.",
           "출처 패널에서 해당 라이브러리 또는 코드 출처를 보완하세요.");
  } else {
    Decide(finding, "clean", "Original Work", "자체 작성 원저작물로 판정되었습니다.");
  }
  return finding;
}

}  // namespace tavelund::workspace::copyright
