#include "deploy/inspect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "core/files.h"
#include "deploy/errors.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::WriteText;

constexpr std::string_view kAwsKey = "AKIAABCDEFGHIJKLMNOP";

TEST(InspectDeployFilesTest, RefusesWhatMustNotBePublished) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> plant;
    const core::Error* sentinel;  // nullptr: publishing is allowed
    std::string message;          // "" to skip; "{root}" stands for the project folder
  };
  const std::vector<Case> cases = {
      {"clean build", [](const fs::path&) {}, nullptr, ""},
      {"student name in a built file",
       [](const fs::path& r) { WriteText(r / "dist" / "assets" / "app.js", "const student_name = '김민수';"); },
       &ErrStudentIdentifierBlocked,
       "배포 아티팩트에 학생 식별자가 포함되어 있어 배포가 전면 차단되었습니다 (불변식 위반): "
       "학생 식별자 수집 및 저장 코드는 엄격히 금지됩니다 (AGENTS.md 연계 원칙 위반): "
       "파일 assets/app.js 에서 학생 식별자 키워드 \"student_name\" 발견됨"},
      {"key in a built file",
       [](const fs::path& r) { WriteText(r / "dist" / "config.js", "key = '" + std::string(kAwsKey) + "'"); },
       &ErrSecretBlocked,
       "배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다: 파일 config.js 에 민감 정보(aws_access_key) 포함"},
      {"picture without a registered origin",
       [](const fs::path& r) { WriteText(r / "dist" / "logo.png", "png"); }, &ErrRestrictedAssetBlocked,
       "배포 아티팩트에 비인가/독점 라이선스로 제한된 자산이 포함되어 있어 배포가 차단되었습니다 (제한 0, 미확인 1, 검토 0)"},
      {"link in dist",
       [](const fs::path& r) { fs::create_symlink("/etc/passwd", r / "dist" / "passwd"); },
       &workspace::copyright::ErrUnsupportedArtifact, "unsupported artifact: {root}/dist/passwd"},
      {"fifo in dist",
       [](const fs::path& r) { ASSERT_EQ(::mkfifo((r / "dist" / "a" / "pipe").c_str(), 0644), 0); },
       &workspace::copyright::ErrUnsupportedArtifact, "unsupported artifact: {root}/dist/a/pipe"},
      // A Linux name; a path that climbs out of the unpacking folder to a Windows unzip.
      {"backslash in a name",
       [](const fs::path& r) { WriteText(r / "dist" / "a" / "..\\..\\evil.js", "1"); },
       &workspace::copyright::ErrUnsupportedArtifact, "unsupported artifact: {root}/dist/a/..\\..\\evil.js"},
      // Skipped folders inside dist are not inspected (packing refuses them later).
      {"key under dist/node_modules",
       [](const fs::path& r) { WriteText(r / "dist" / "node_modules" / "k.js", std::string(kAwsKey)); },
       nullptr, ""},
      // Only dist is inspected for texts; the copyright check covers the whole project.
      {"key in the sources, outside dist",
       [](const fs::path& r) { WriteText(r / "src" / "k.js", std::string(kAwsKey)); }, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = test_support::TestHome() / c.name;
    WriteText(root / "dist" / "index.html", "<h1>분수</h1>");
    WriteText(root / "dist" / "a" / "b.css", "body{}");
    c.plant(root);
    const core::Error err = InspectDeployFiles(root.string());
    if (c.sentinel == nullptr) {
      EXPECT_THAT(err, test_support::IsOk());
      continue;
    }
    EXPECT_THAT(err, IsError(*c.sentinel));
    std::string want = c.message;
    if (auto at = want.find("{root}"); at != std::string::npos) want.replace(at, 6, root.string());
    EXPECT_EQ(err.message(), want);
  }
}

TEST(InspectDeployFilesTest, WithoutDistTheProjectRootIsInspected) {
  const fs::path root = test_support::TestHome() / "p";
  fs::create_directories(root);
  EXPECT_EQ(InspectDeployFiles(root.string()), ErrNothingToInspect);

  WriteText(root / "node_modules" / "x.js", std::string(kAwsKey));
  WriteText(root / ".git" / "config", "student_id");
  WriteText(root / "index.html", "<p>hi</p>");
  EXPECT_THAT(InspectDeployFiles(root.string()), test_support::IsOk());
  WriteText(root / "roster.txt", "학번 20261 김민수");
  EXPECT_THAT(InspectDeployFiles(root.string()), IsError(ErrStudentIdentifierBlocked));
}

TEST(InspectDeployFilesTest, AFileOverTheLimitIsRefusedUnreadAndNamed) {
  const fs::path root = test_support::TestHome() / "p";
  WriteText(root / "dist" / "index.html", "<p>hi</p>");
  WriteText(root / "dist" / "a.js", "key = '" + std::string(kAwsKey) + "'");
  WriteText(root / "dist" / "media" / "big.mp4", "");
  // Sparse: the size is claimed, never written; reading it whole would take 10 GiB.
  fs::resize_file(fs::path(root / "dist" / "media" / "big.mp4"), std::uintmax_t{10} << 30);
  const core::Error err = InspectDeployFiles(root.string());
  EXPECT_THAT(err, IsError(ErrDeployFileTooLarge));
  EXPECT_EQ(err.message(), "파일 하나가 50MB를 넘으면 배포하거나 출품할 수 없습니다: 파일 media/big.mp4 의 크기 10240MB");
  EXPECT_EQ(RefuseOversizedFiles((root / "dist").string()).message(), err.message());

  // Exactly at the limit the file is inspected like any other (here the key is found first).
  fs::resize_file(fs::path(root / "dist" / "media" / "big.mp4"), std::uintmax_t{50} << 20);
  EXPECT_THAT(InspectDeployFiles(root.string()), IsError(ErrSecretBlocked));
  // Under a skipped folder a big file is neither inspected nor refused.
  fs::rename(root / "dist" / "media", root / "dist" / "node_modules");
  fs::resize_file(fs::path(root / "dist" / "node_modules" / "big.mp4"), std::uintmax_t{1} << 30);
  EXPECT_FALSE(RefuseOversizedFiles((root / "dist").string()));
}

TEST(InspectDeployFilesTest, FindingsBeyondTheFirstReadWindowAreFound) {
  const std::size_t window = core::WindowShape{}.window;
  const std::string long_line(window + 100, 'x');
  std::string lines;
  while (lines.size() < window + 100) lines += "console.log(1);\n";
  struct Case {
    std::string name;
    std::string content;
    const core::Error* sentinel;
  };
  const std::vector<Case> cases = {
      {"key after many lines", lines + "k='" + std::string(kAwsKey) + "'\n", &ErrSecretBlocked},
      // The key straddles the first window's end of a line longer than a window.
      {"key across a window's end", long_line.substr(0, window - 10) + " " + std::string(kAwsKey) + " " + long_line,
       &ErrSecretBlocked},
      {"student field after many lines", lines + "const student_id = 1;\n", &ErrStudentIdentifierBlocked},
      {"student field across a window's end", long_line.substr(0, window - 5) + " hakbun " + long_line,
       &ErrStudentIdentifierBlocked},
      {"nothing in a long file", lines + long_line, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = test_support::TestHome() / "w";
    fs::remove_all(root);
    WriteText(root / "dist" / "index.html", "<p>hi</p>");
    WriteText(root / "dist" / "app.js", c.content);
    const core::Error err = InspectDeployFiles(root.string());
    if (c.sentinel == nullptr) {
      EXPECT_THAT(err, test_support::IsOk());
    } else {
      EXPECT_THAT(err, IsError(*c.sentinel));
    }
  }
}

TEST(InspectDeployFilesTest, LinuxNamesGetTheVerdictTheirContentsDeserve) {
  const fs::path root = test_support::TestHome() / "names";
  WriteText(root / "dist" / "index.html", "<h1>분수</h1>");
  WriteText(root / "dist" / "10:30.js", "console.log('시작');");
  WriteText(root / "~draft.js", "export const draft = true;\n");
  EXPECT_THAT(InspectDeployFiles(root.string()), test_support::IsOk());

  // Judged by its own content, not by notice.js beside it.
  WriteText(root / "notice.js", "export const n = 1;\n");
  WriteText(root / " notice.js", "/* Copyright (c) 2023 Some Vendor Inc. */\n");
  EXPECT_EQ(InspectDeployFiles(root.string()).message(),
            ErrRestrictedAssetBlocked.message() + " (제한 0, 미확인 0, 검토 1)");
  fs::remove(root / " notice.js");

  // Without dist the sources are read, "\" and all; in dist such a name could not travel.
  const fs::path sources = test_support::TestHome() / "sources";
  WriteText(sources / "index.html", "<p>hi</p>");
  WriteText(sources / "src" / "a\\b.js", "export const b = 2;\n");
  EXPECT_THAT(InspectDeployFiles(sources.string()), test_support::IsOk());
  WriteText(root / "dist" / std::string("bad\xff.js"), "1");
  EXPECT_THAT(InspectDeployFiles(root.string()), IsError(workspace::copyright::ErrUnsupportedArtifact));
}

TEST(JudgeCopyrightTest, CountsInTheMessageLeavePendingOut) {
  using workspace::copyright::CopyrightStatus;
  EXPECT_EQ(JudgeCopyright(CopyrightStatus{.TotalFiles = 3, .FlaggedFiles = 1, .PendingFiles = 2}).message(),
            ErrRestrictedAssetBlocked.message() + " (제한 1, 미확인 0, 검토 0)");
  EXPECT_THAT(JudgeCopyright(CopyrightStatus{.TotalFiles = 2, .PendingFiles = 2}),
              IsError(ErrRestrictedAssetBlocked));
  EXPECT_EQ(JudgeCopyright(CopyrightStatus{.TotalFiles = 2, .ReviewFiles = 1, .UnverifiedFiles = 4}).message(),
            ErrRestrictedAssetBlocked.message() + " (제한 0, 미확인 4, 검토 1)");
  EXPECT_EQ(JudgeCopyright(CopyrightStatus{.TotalFiles = 0}), ErrNothingToInspect);
  EXPECT_THAT(JudgeCopyright(CopyrightStatus{.TotalFiles = 5, .CleanFiles = 5}), test_support::IsOk());
  const core::Error cause = core::Error::New("boom");
  const core::Error failed = JudgeCopyright(core::Result<CopyrightStatus>(cause));
  EXPECT_EQ(failed.message(), "저작권 검사를 완료하지 못했습니다: boom");
  EXPECT_THAT(failed, IsError(cause));
}

}  // namespace
}  // namespace tavelund::deploy
