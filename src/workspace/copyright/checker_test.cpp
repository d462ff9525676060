#include "workspace/copyright/checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/usage_history.h"

namespace tavelund::workspace::copyright {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using test_support::IsError;
using test_support::WriteText;

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = test_support::TestHome() / "project"; }
  // An empty `file` asks for the whole project. The background context never ends, so a test of
  // cancellation has to call the checker itself with another context.
  core::Result<CopyrightStatus> Check(const std::string& file = "") {
    return checker_.CheckCopyright(core::Context::Background(), root_.string(), file);
  }
  std::vector<AssetUsageLog> History() {
    std::vector<AssetUsageLog> history;
    EXPECT_FALSE(json::Read(test_support::ReadAll(root_ / ".oskaro" / "usage-history.json"), history));
    return history;
  }
  fs::path root_;
  DebouncedChecker checker_;
};

TEST_F(CheckerTest, WholeProjectStatusIsCountedSortedAndCachedByManifest) {
  WriteText(root_ / "src" / "app.js", "let a = 1;");
  WriteText(root_ / "logo.png", "png");
  WriteText(root_ / "font.otf", "otf");
  WriteText(root_ / "README.md", "# 안내");
  // font.otf has a record whose licence contains PROPRIETARY once upper-cased, so it is flagged;
  // logo.png has none and is unverified; the script and the README are clean by the rules. That
  // gives 2 + 1 + 1 = 4 files, and the files under .oskaro are not counted.
  WriteText(root_ / ".oskaro" / "provenance.json",
            R"([{"filePath":"font.otf","license":"Proprietary"}])");

  auto first = Check();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->Status, "flagged") << "flagged outranks unverified";
  EXPECT_EQ(first->TotalFiles, 4);
  EXPECT_EQ(first->CleanFiles, 2);
  EXPECT_EQ(first->FlaggedFiles, 1);
  EXPECT_EQ(first->UnverifiedFiles, 1);
  EXPECT_EQ(first->ReviewFiles + first->PendingFiles, 0);
  EXPECT_TRUE(first->IsOffline);
  // The expected order follows byte values, where capitals come before small letters: 'R' is 0x52
  // and 'f' is 0x66, so README.md leads.
  EXPECT_THAT(first->Findings,
              ElementsAre(Field(&CopyrightFinding::FilePath, "README.md"),
                          Field(&CopyrightFinding::FilePath, "font.otf"),
                          Field(&CopyrightFinding::FilePath, "logo.png"),
                          Field(&CopyrightFinding::FilePath, "src/app.js")));

  // Unchanged: the very same status, and no second usage entry.
  auto again = Check();
  ASSERT_TRUE(again);
  // evaluateFileCopyright stamps each finding with the current time, so comparing the full JSON
  // can also reveal findings that were evaluated afresh.
  EXPECT_EQ(json::Write(*again), json::Write(*first));
  ASSERT_EQ(History().size(), 1u);
  EXPECT_EQ(History()[0].Action, "check");
  EXPECT_EQ(History()[0].ContentHash, first->ManifestHash);
  EXPECT_EQ(History()[0].Details,
            "매니페스트 해시 " + first->ManifestHash.substr(0, 8) + " 검사 완료 (flagged)");

  // Registering the font's licence changes only the provenance file, and that is enough.
  WriteText(root_ / ".oskaro" / "provenance.json", R"([{"filePath":"font.otf","license":"OFL-1.1"}])");
  auto changed = Check();
  ASSERT_TRUE(changed);
  EXPECT_NE(changed->ManifestHash, first->ManifestHash);
  // OFL-1.1 matches neither the proprietary nor the KOGL rule, so the font turns clean and
  // logo.png, still without a record, sets the overall status.
  EXPECT_EQ(changed->Status, "unverified");
  EXPECT_EQ(History().size(), 2u);
}

TEST_F(CheckerTest, SingleFileCheckNeitherReadsNorFillsTheCache) {
  WriteText(root_ / "a.js", "// Copyright 2020");
  WriteText(root_ / "b.js", "ok");
  auto single = Check("a.js");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->TotalFiles, 1);
  EXPECT_EQ(single->Status, "needs_review");
  auto whole = Check();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->TotalFiles, 2) << "the single-file status was not cached";
  auto single_again = Check("b.js");
  ASSERT_TRUE(single_again);
  // The two-file status came before this call, yet the answer holds b.js alone.
  EXPECT_THAT(single_again->Findings, ElementsAre(Field(&CopyrightFinding::FilePath, "b.js")));
  // One entry each for a.js, the whole project and b.js; the count is taken before the missing.js
  // check below.
  EXPECT_EQ(History().size(), 3u);
  EXPECT_EQ(Check("missing.js")->TotalFiles, 0);
}

TEST_F(CheckerTest, ManifestFailuresAndCancellationEndTheCheck) {
  WriteText(root_ / "a.js", "ok");
  fs::create_symlink("/etc/passwd", root_ / "passwd");
  auto linked = Check();
  ASSERT_FALSE(linked);
  EXPECT_THAT(linked.error(), IsError(ErrSymlinkArtifact));
  EXPECT_EQ(linked.error().message(), "매니페스트 해시 계산 실패: symbolic link is not an inspectable artifact: " +
                                          (root_ / "passwd").string());
  fs::remove(root_ / "passwd");

  auto [ended, cancel] = core::WithCancel(core::Context::Background());
  cancel();
  auto canceled = checker_.CheckCopyright(ended, root_.string(), "");
  EXPECT_EQ(canceled.error(), ErrCheckCanceled);
  // This also covers the failed link check above: neither call may have created the folder.
  EXPECT_FALSE(fs::exists(root_ / ".oskaro")) << "a cancelled check writes no usage entry";
  EXPECT_TRUE(Check()) << "the cancelled check left nothing behind that stops the next one";
}

TEST_F(CheckerTest, UsageHistoryKeepsTheNewestHundredAndIsReplacedNotFollowed) {
  std::vector<AssetUsageLog> full;
  for (int i = 0; i < 100; ++i) full.push_back({.ID = "log_" + std::to_string(i), .Action = "check"});
  WriteText(root_ / ".oskaro" / "usage-history.json", json::Write(full, json::Style::kIndented));
  // The list already holds 100 entries, so the new one goes in at the end and log_0 drops out.
  // RecordUsage returns an error value, hence false means success.
  ASSERT_FALSE(RecordUsage(root_.string(), "a.png", "register", "등록", "abc"));
  auto history = History();
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().ID, "log_1");
  EXPECT_EQ(history.back().FilePath, "a.png");
  EXPECT_THAT(history.back().ID, ::testing::MatchesRegex("log_[0-9]{18,}"));
  EXPECT_THAT(history.back().Timestamp, ::testing::MatchesRegex("20[0-9-]+T[0-9:.]+([+-][0-9:]+|Z)"));

  // Text that is not valid JSON counts as an empty history: the new entry becomes the only one.
  WriteText(root_ / ".oskaro" / "usage-history.json", "[{broken");
  ASSERT_FALSE(RecordUsage(root_.string(), "", "check", "x", "h"));
  EXPECT_EQ(History().size(), 1u);

  // A link planted where the history lives is replaced; the file it pointed at stays as it was.
  const fs::path outside = test_support::TestHome() / "outside.json";
  WriteText(outside, "keep");
  fs::remove(root_ / ".oskaro" / "usage-history.json");
  fs::create_symlink(outside, root_ / ".oskaro" / "usage-history.json");
  ASSERT_FALSE(RecordUsage(root_.string(), "", "check", "x", "h"));
  EXPECT_EQ(test_support::ReadAll(outside), "keep");
  EXPECT_FALSE(fs::is_symlink(root_ / ".oskaro" / "usage-history.json"));
  EXPECT_EQ(History().size(), 1u);
  EXPECT_FALSE(RecordUsage("", "", "check", "x", "h"));
}

}  // namespace
}  // namespace tavelund::workspace::copyright
