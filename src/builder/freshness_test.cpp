#include "builder/freshness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/files.h"
#include "support/temp_home.h"

namespace tavelund::builder {
namespace {

namespace fs = std::filesystem;

class FreshnessTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  // Writes `rel` and sets its time to `seconds` after a fixed moment, so no test waits on a clock.
  void File(const std::string& rel, long seconds) {
    ASSERT_FALSE(core::MakeDirs((root_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(root_ / rel, "x"));
    Touch(rel, seconds);
  }
  void Touch(const std::string& rel, long seconds) {
    const struct timespec times[2] = {{kBase + seconds, 0}, {kBase + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
  }
  BuildFreshness Judge() { return JudgeBuildFreshness(root_.string()); }

  // Far enough ahead that folders the test makes without setting their time count as older.
  static constexpr long kBase = 2'000'000'000;
  const fs::path root_ = test_support::TestHome() / "site";
};

TEST_F(FreshnessTest, MissingOrEmptyOutputNeedsABuild) {
  File("index.html", 0);
  EXPECT_EQ(Judge().reason, kStaleNoOutput);
  EXPECT_TRUE(Judge().needsBuild);
  ASSERT_FALSE(core::MakeDirs(root_ / "dist" / "assets"));
  EXPECT_EQ(Judge().reason, kStaleEmptyOutput);
  // A link named dist is never built through: the inspection refuses it instead.
  fs::remove_all(root_ / "dist");
  fs::create_directory_symlink(test_support::TestHome(), root_ / "dist");
  EXPECT_FALSE(Judge().needsBuild);
}

TEST_F(FreshnessTest, AnEditAfterTheBuildMakesTheOutputStale) {
  File("src/app.js", 0);
  File("index.html", 0);
  File("dist/index.html", 10);
  File("dist/old-leftover.js", -500);  // an old build's file never makes the output look old
  Touch("src", 0);
  Touch("dist", 10);
  const BuildFreshness fresh = Judge();
  EXPECT_FALSE(fresh.needsBuild) << fresh.message;
  EXPECT_EQ(fresh.reason, "");

  Touch("src/app.js", 20);
  const BuildFreshness stale = Judge();
  EXPECT_TRUE(stale.needsBuild);
  EXPECT_EQ(stale.reason, kStaleSourceNewer);
  EXPECT_EQ(stale.newerFile, "src/app.js");
  EXPECT_EQ(stale.message, "마지막 빌드 뒤에 바뀐 파일(src/app.js)이 있어 다시 빌드합니다");
}

TEST_F(FreshnessTest, ADeletedSourceShowsInItsFolder) {
  File("src/a.js", 0);
  File("src/b.js", 0);
  File("dist/index.html", 10);
  Touch("src", 0);
  ASSERT_FALSE(Judge().needsBuild);
  fs::remove(root_ / "src" / "b.js");
  Touch("src", 20);
  EXPECT_EQ(Judge().newerFile, "src");
}

TEST_F(FreshnessTest, ToolFoldersAndMetadataDoNotCount) {
  File("index.html", 0);
  File("dist/index.html", 10);
  for (const char* rel : {"node_modules/x/index.js", ".git/index", ".oskaro/usage-history.json",
                          "lib/node_modules/y.js"}) {
    File(rel, 50);
    Touch(fs::path(rel).parent_path().string(), 50);
  }
  Touch("lib", 0);
  Touch("dist", 10);
  const BuildFreshness fresh = Judge();
  EXPECT_FALSE(fresh.needsBuild) << fresh.message;
  // A folder merely named dist below the root is a source like any other.
  File("docs/dist/notes.md", 30);
  EXPECT_EQ(Judge().newerFile, "docs/dist/notes.md");
}

TEST_F(FreshnessTest, ALinkIsJudgedByItsOwnTimeAndNeverFollowed) {
  File("index.html", 0);
  File("dist/index.html", 10);
  fs::create_symlink("/nonexistent/target", root_ / "broken");
  Touch("broken", 0);
  EXPECT_FALSE(Judge().needsBuild);
  Touch("broken", 30);
  EXPECT_EQ(Judge().newerFile, "broken");
}

}  // namespace
}  // namespace tavelund::builder
