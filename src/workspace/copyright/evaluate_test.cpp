/*
 * Exercises evaluateFileCopyright on real files, covering the order of its rules, its search
 * through large content, and names or file kinds it must not read. Most tests write a file, pass
 * its path with a hash and an optional record, and compare the finding. The last test covers
 * LoadProvenance, which supplies records keyed by file path.
 */
#include "workspace/copyright/evaluate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "core/settings.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/file_hash.h"
#include "workspace/copyright/provenance.h"

namespace tavelund::workspace::copyright {
namespace {

namespace fs = std::filesystem;
using test_support::WriteText;

constexpr std::string_view kImageMessage =
    "이미지 자산의 출처 및 이용허락(라이선스) 정보가 등록되지 않았습니다.";

TEST(EvaluateFileCopyrightTest, FirstMatchingRuleDecides) {
  struct Case {
    std::string path;
    std::string content;  // "" with `create` false: the file does not exist
    // No value means no record at all, while "" means a record whose licence field is empty; both
    // leave the verdict to the content rules.
    std::optional<std::string> license;
    std::string status;
    std::string license_out;
    std::string message;
    bool has_fix;
  };
  const std::vector<Case> cases = {
      {"logo.PNG", "png", std::nullopt, "unverified", "", std::string(kImageMessage), true},
      {"logo.PNG", "png", "CC-BY 4.0", "clean", "CC-BY 4.0", "적법한 출처 및 라이선스(CC-BY 4.0)가 등록되어 있습니다.", false},
      {"font.woff2", "x", "Some Proprietary EULA", "flagged", "Some Proprietary EULA",
       "비공개/상용 독점 라이선스로 표시되어 배포가 제한될 수 있습니다.", true},
      {"map.svg", "x", "restricted use", "flagged", "restricted use",
       "비공개/상용 독점 라이선스로 표시되어 배포가 제한될 수 있습니다.", true},
      {"photo.jpg", "x", "kogl-type-3", "needs_review", "kogl-type-3",
       "공공누리 제3/4유형은 변경 또는 상업적 이용에 제한이 있습니다.", true},
      {"photo.jpg", "x", "KOGL-TYPE-1", "clean", "KOGL-TYPE-1", "적법한 출처 및 라이선스(KOGL-TYPE-1)가 등록되어 있습니다.", false},
      // A record without a licence leaves the decision to the rules.
      {"icon.webp", "x", "", "unverified", "", std::string(kImageMessage), true},
      {"lib.js", "/* Copyright 2024 Someone */", std::nullopt, "needs_review", "",
       "외부 저작권 표기가 포함되어 있습니다. 출처 정보 보완이 권장됩니다.", true},
      {"lib.js", "// MIT License\n// Copyright 2024", std::nullopt, "clean", "Detected (Open Source)",
       "소스 코드 내 유효한 오픈소스 라이선스 선언이 확인되었습니다.", false},
      {"art.png", "Creative Commons BY", std::nullopt, "clean", "Detected (Open Source)",
       "소스 코드 내 유효한 오픈소스 라이선스 선언이 확인되었습니다.", false},
      {"data.json", "{\"note\":\"(c) us\"}", std::nullopt, "clean", "Project Default", "프로젝트 기본 문서 자산입니다.", false},
      {"app.js", "// (C) us", std::nullopt, "clean", "Original Work", "자체 작성 원저작물로 판정되었습니다.", false},
      {"app.js", "// (c) us", std::nullopt, "needs_review", "",
       "외부 저작권 표기가 포함되어 있습니다. 출처 정보 보완이 권장됩니다.", true},
      {"sound.MP3", "x", std::nullopt, "unverified", "", "미디어 자산의 출처 및 라이선스 등록이 필요합니다.", true},
      {"Makefile", "all:", std::nullopt, "clean", "Original Work", "자체 작성 원저작물로 판정되었습니다.", false},
  };
  const fs::path root = test_support::TestHome() / "p";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " / " + c.license.value_or("(no record)"));
    WriteText(root / c.path, c.content);
    std::optional<ProvenanceRecord> record;
    if (c.license) record = ProvenanceRecord{.FilePath = c.path, .Source = "공유마당", .License = *c.license,
                                             .Attribution = "홍길동"};
    const std::string hash = CalculateFileHash(c.content);
    const CopyrightFinding finding = evaluateFileCopyright(root.string(), c.path, hash, record);
    EXPECT_EQ(finding.Status, c.status);
    EXPECT_EQ(finding.License, c.license_out);
    EXPECT_EQ(finding.Message, c.message);
    EXPECT_EQ(!finding.SuggestedFix.empty(), c.has_fix);
    EXPECT_EQ(finding.ID, "chk_" + hash.substr(0, 10));
    EXPECT_EQ(finding.Similarity, 0);
    EXPECT_FALSE(finding.CheckedAt.empty());
    // Source and attribution are copied only from a record with a licence. The icon.webp row has a
    // record naming both, yet the finding must leave them empty.
    const bool record_decided = c.license && !c.license->empty();
    EXPECT_EQ(finding.Source, record_decided ? "공유마당" : "");
    EXPECT_EQ(finding.Attribution, record_decided ? "홍길동" : "");
    fs::remove(root / c.path);
  }
}

// Files far larger than one read window: a licence name or notice decides wherever it lies,
// straddling a window's end included.
TEST(EvaluateFileCopyrightTest, MarkersAreFoundAnywhereInLargeFiles) {
  // FindMarkers passes a default shape to the reader, so the rows below are measured against the
  // window it reads with.
  const std::size_t window = core::WindowShape{}.window;
  struct Case {
    std::string path;
    std::string content;
    std::string status;
    std::string license;
  };
  const std::string one_line(window + 1000, 'x');
  std::string lines;
  while (lines.size() < 2 * window) lines += "let a = 1;\n";
  // In the first row the name starts 5 bytes before the window's end: "MIT L" falls before it and
  // "icense" after, so only overlapping windows can find it. The notice row continues for two more
  // windows, because a notice does not end the search: a licence name further on would still win.
  const std::vector<Case> cases = {
      {"bundle.js", one_line.substr(0, window - 5) + "MIT License" + one_line, "clean", "Detected (Open Source)"},
      {"bundle.js", lines + "/* Apache License */", "clean", "Detected (Open Source)"},
      {"bundle.js", lines + "// Copyright 2020\n" + lines, "needs_review", ""},
      {"photo.png", one_line + one_line.substr(0, window - 8) + "Creative Commons", "clean",
       "Detected (Open Source)"},
      {"bundle.js", lines + one_line, "clean", "Original Work"},
  };
  const fs::path root = test_support::TestHome() / "big";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " of " + std::to_string(c.content.size()) + " bytes, expecting " + c.status);
    WriteText(root / c.path, c.content);
    const CopyrightFinding finding =
        evaluateFileCopyright(root.string(), c.path, CalculateFileHash(c.content), std::nullopt);
    EXPECT_EQ(finding.Status, c.status);
    EXPECT_EQ(finding.License, c.license);
  }
}

// A file larger than any deployable one is searched only as far as a deployable one could
// reach; one of exactly that size is searched to its end.
TEST(EvaluateFileCopyrightTest, OnlyTheHeadOfAnOversizedFileIsSearched) {
  const fs::path root = test_support::TestHome() / "huge";
  // Builds photo.png with `size` bytes and the name at `marker_at`. The stream closes when the
  // lambda returns, which flushes the name before the file is evaluated.
  const auto plant = [&](std::uintmax_t size, std::uintmax_t marker_at) {
    WriteText(root / "photo.png", "");
    fs::resize_file(root / "photo.png", size);  // sparse
    // Both in and out are needed: out alone would truncate the file and undo the resize.
    std::fstream file(root / "photo.png", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(marker_at));
    file << "Creative Commons";
  };
  const std::uintmax_t limit = settings::kMaxDeployFileBytes;
  // The name is 16 bytes long and ends exactly at the limit; a size equal to the limit still
  // counts as whole.
  plant(limit, limit - 16);
  EXPECT_EQ(evaluateFileCopyright(root.string(), "photo.png", "h", std::nullopt).Status, "clean");
  // An 8 GiB file with the name 16 MiB past the limit. The limit is compared only after a window
  // has been searched, so a name just beyond it could still be found. Unfound, the photo falls to
  // the image rule.
  plant(std::uintmax_t{8} << 30, limit + (16u << 20));
  EXPECT_EQ(evaluateFileCopyright(root.string(), "photo.png", "h", std::nullopt).Status, "unverified");
}

TEST(EvaluateFileCopyrightTest, UnsafeOrUnreadableFilesAreUnverified) {
  const fs::path root = test_support::TestHome() / "p";
  const fs::path outside = test_support::TestHome() / "outside.js";
  WriteText(outside, "// Copyright");
  fs::create_directories(root);
  fs::create_symlink(outside, root / "escape.js");
  // A pipe nobody writes to would block a plain open for reading; OpenProjectFile opens with
  // O_NONBLOCK and then refuses it because it is not a regular file.
  ASSERT_EQ(::mkfifo((root / "pipe.js").c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string message;
  };
  // Only the first path fails CheckProjectName. The link is refused as a symlink error, not
  // ErrOutsideRoot, so it gets the read-failure message; had it been followed, the notice outside
  // would have given needs_review.
  for (const Case& c : std::vector<Case>{{"../outside.js", "경로 검증 실패"},
                                         {"missing.js", "파일 읽기 실패"},
                                         {"escape.js", "파일 읽기 실패"},
                                         {"pipe.js", "파일 읽기 실패"}}) {
    SCOPED_TRACE(c.path);
    const CopyrightFinding finding = evaluateFileCopyright(root.string(), c.path, "abc", std::nullopt);
    EXPECT_EQ(finding.Status, "unverified");
    EXPECT_EQ(finding.Message, c.message);
    EXPECT_EQ(finding.SuggestedFix, "");
  }
}

TEST(EvaluateFileCopyrightTest, LinuxNamesAreReadAsTheyAre) {
  const fs::path root = test_support::TestHome() / "p";
  WriteText(root / "dist" / "10:30.js", "console.log('수업 시작');");
  WriteText(root / "~draft.js", "// Copyright 2024 Other Author\n");
  // The blank belongs to the name: "notice.js" beside it is clean, " notice.js" is not.
  WriteText(root / " notice.js", "/* Copyright (c) 2023 Some Vendor Inc. */\n");
  WriteText(root / "notice.js", "export const n = 1;\n");
  // "src/a/b.js" in the table must be unverified, which shows that this backslash is not turned
  // into a separator.
  WriteText(root / "src" / "a\\b.js", "export const b = 2;\n");
  struct Case {
    std::string path;
    std::string status;
  };
  for (const Case& c : std::vector<Case>{{"dist/10:30.js", "clean"},
                                         {"~draft.js", "needs_review"},
                                         {" notice.js", "needs_review"},
                                         {"notice.js", "clean"},
                                         {"src/a\\b.js", "clean"},
                                         {"src/a/b.js", "unverified"},
                                         {"src/../notice.js", "unverified"},
                                         {"/etc/passwd", "unverified"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(evaluateFileCopyright(root.string(), c.path, "abc", std::nullopt).Status, c.status);
  }
  // A missing file is unverified as well, so the message is what shows that ".." was refused by
  // name, although the path leads to an existing notice.js.
  EXPECT_EQ(evaluateFileCopyright(root.string(), "src/../notice.js", "abc", std::nullopt).Message,
            "경로 검증 실패");
}

TEST(LoadProvenanceTest, LaterRecordsWinAndAnyFaultMeansNoRecords) {
  const fs::path root = test_support::TestHome() / "p";
  const fs::path file = root / ".oskaro" / "provenance.json";
  EXPECT_TRUE(LoadProvenance(root.string()).empty());
  WriteText(file, R"([{"filePath":"a.png","license":"CC0"},{"filePath":"b.png","license":"MIT"},
                      {"filePath":"a.png","license":"CC-BY","updatedAt":"2026-12-01T09:00:00.5+09:00"}])");
  // Two of the three records share a path, so two entries remain and CC-BY has replaced CC0.
  auto records = LoadProvenance(root.string());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records["a.png"].License, "CC-BY");

  // Cut-off JSON, an object where a list belongs, and a record with an unreadable time. In the
  // last, one bad field is enough to discard the whole list.
  for (std::string_view broken : {"{", R"({"filePath":"a.png"})", R"([{"filePath":"a.png","updatedAt":"yesterday"}])"}) {
    WriteText(file, broken);
    EXPECT_TRUE(LoadProvenance(root.string()).empty()) << broken;
  }
  // A provenance file that is a link (here, to records outside the project) is not read.
  const fs::path outside = test_support::TestHome() / "elsewhere.json";
  WriteText(outside, R"([{"filePath":"a.png","license":"CC0"}])");
  fs::remove(file);
  fs::create_symlink(outside, file);
  EXPECT_TRUE(LoadProvenance(root.string()).empty());
}

}  // namespace
}  // namespace tavelund::workspace::copyright
