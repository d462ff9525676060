#include "deploy/check_findings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy/deploy_check.h"
#include "deploy/errors.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kKey = "sk-proj-" + std::string(40, 'a');

auto At(std::string file, std::int64_t line, std::string kind) {
  return AllOf(Field(&CheckFinding::file, file), Field(&CheckFinding::line, line),
               Field(&CheckFinding::kind, kind));
}

// A key and a list of names typed into a source after the last build: the build output is
// clean, yet the check refuses and names both with file and line.
TEST(CheckFindingsTest, EditsInSourcesAreRefusedBeforeAnyRebuild) {
  const fs::path root = test_support::TestHome() / "p";
  test_support::WriteText(root / "dist" / "index.html", "<p>hi</p>");
  test_support::WriteText(root / "dist" / "app.js", "console.log(1);\n");
  // No build command (no index.html, package.json or go.mod among the sources): nothing
  // rebuilds the output, as when the teacher's build cannot run.
  test_support::WriteText(root / "app.js",
                          "console.log(1);\n"
                          "const OPENAI_API_KEY = '" + kKey + "';\n"
                          "const students = ['김민준','이서연','박지후'];\n"
                          "// 학생 이름: 김민준\n");

  const DeployCheck check = CheckDeploy(root.string());
  EXPECT_FALSE(check.verdict.ok);
  EXPECT_EQ(check.verdict.reason, "student");
  EXPECT_THAT(check.verdict.message, HasSubstr("파일 app.js 에서 학생 이름 목록으로 보이는 배열"));
  EXPECT_EQ(check.inspected, "output");
  EXPECT_THAT(check.findings, Contains(At("app.js", 2, "secret")));
  EXPECT_THAT(check.findings, Contains(At("app.js", 3, "student")));
  EXPECT_THAT(check.findings, Contains(At("app.js", 4, "student")));
  EXPECT_THAT(check.findings, Not(Contains(Field(&CheckFinding::file, "dist/app.js"))));
  // The key itself never reaches the reply.
  EXPECT_THAT(json::Write(check), Not(HasSubstr(kKey)));
}

TEST(CheckFindingsTest, OnlyASecretInSourcesGivesTheSecretRefusal) {
  const fs::path root = test_support::TestHome() / "p";
  test_support::WriteText(root / "dist" / "index.html", "<p>hi</p>");
  test_support::WriteText(root / "src" / "config.js", "\n\nexport const key = '" + kKey + "';\n");
  const DeployCheck check = CheckDeploy(root.string());
  EXPECT_EQ(check.verdict.reason, "secret");
  EXPECT_EQ(check.verdict.message, std::string(ErrSecretBlocked.message()) +
                                       ": 파일 src/config.js 에 민감 정보(openai_or_anthropic_api_key) 포함");
  ASSERT_EQ(check.findings.size(), 1u);
  EXPECT_THAT(check.findings[0], At("src/config.js", 3, "secret"));
}

TEST(CheckFindingsTest, EveryProblemIsListedAtOnce) {
  const fs::path root = test_support::TestHome() / "p";
  test_support::WriteText(root / "a.js", "let x = '학번';\n");
  test_support::WriteText(root / "b.js", "\n1번 김민준\n2번 이서연\n");
  test_support::WriteText(root / "logo.png", std::string("\x89PNG\0\0학번", 10));
  test_support::WriteText(root / "node_modules" / "m.js", "학번");
  const DeployCheck check = CheckDeploy(root.string());
  EXPECT_EQ(check.inspected, "sources");
  EXPECT_EQ(check.buildCommand, "");
  EXPECT_THAT(check.findings, Contains(At("a.js", 1, "student")));
  EXPECT_THAT(check.findings, Contains(At("b.js", 2, "student")));
  EXPECT_THAT(check.findings, Contains(At("b.js", 3, "student")));
  // The picture is binary: no text finding, only the missing provenance record.
  EXPECT_THAT(check.findings, Contains(At("logo.png", 0, "provenance")));
  EXPECT_THAT(check.findings, Not(Contains(At("logo.png", 1, "student"))));
  EXPECT_THAT(check.findings, Not(Contains(Field(&CheckFinding::file, "node_modules/m.js"))));
}

// A build command whose build cannot make the output: the check read the sources, and says which
// command a build would run, so the interface can offer to build and check again.
TEST(CheckFindingsTest, WithoutOutputTheSourcesAreCheckedAndTheBuildCommandNamed) {
  const fs::path root = test_support::TestHome() / "p";
  // An empty module: go build makes no dist whether or not go is installed.
  test_support::WriteText(root / "go.mod", "module example.com/p\n\ngo 1.19\n");
  test_support::WriteText(root / "main.txt", "학번\n");
  const DeployCheck check = CheckDeploy(root.string());
  EXPECT_EQ(check.inspected, "sources");
  EXPECT_FALSE(check.buildCommand.empty());
  EXPECT_THAT(check.findings, Contains(At("main.txt", 1, "student")));
}

TEST(CheckFindingsTest, LinesAreCountedAcrossPieces) {
  const fs::path root = test_support::TestHome() / "p";
  // Over two pieces of reading: the finding's line must still be right.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "const filler = 'abcdefghij';\n";
  text += "const students = ['김민준','이서연','박지후'];\n";
  test_support::WriteText(root / "big.js", text);
  const ContentFindings found = FindContentProblems(root.string());
  ASSERT_EQ(found.findings.size(), 1u);
  EXPECT_THAT(found.findings[0], At("big.js", 200001, "student"));
}

TEST(CheckFindingsTest, TheListIsBounded) {
  const fs::path root = test_support::TestHome() / "p";
  std::string text;
  for (std::size_t i = 0; i < kMaxCheckFindings + 5; ++i) text += "학번\n";
  test_support::WriteText(root / "a.txt", text);
  const ContentFindings found = FindContentProblems(root.string());
  EXPECT_EQ(found.findings.size(), kMaxCheckFindings);
  EXPECT_EQ(found.left_out, 5u);
}

}  // namespace
}  // namespace tavelund::deploy
