/*
 * Checks the saving half of ExportDocument on a real folder: a replaced plan keeps its permission
 * bits, and neither a link nor a NUL redirects the text. The fixture creates a project before each
 * test and keeps its root, where the tests plant files and links and then inspect the disk.
 */
#include "lessonplan/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::lessonplan {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteText;

class ExportSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto project = projects_.CreateProject("Lesson", "lesson", "");
    ASSERT_TRUE(project) << project.error().message();
    root_ = project->Path;
  }
  ExportResult Export(std::string slug, std::string file_name) {
    return ExportDocument(ExportRequest{.ProjectSlug = std::move(slug), .FileName = std::move(file_name),
                                        .Draft = LessonPlanDraft{.Subject = "국어"}},
                          &projects_);
  }

  workspace::ProjectRegistry projects_{test_support::TestHome() / "projects.json",
                                       test_support::TestHome() / "TavelundProjects",
                                       [](auto&&...) { return core::Error(); }};
  fs::path root_;
};

TEST_F(ExportSaveTest, AReplacedPlanKeepsItsPermissions) {
  WriteText(root_ / "plan.md", "old");
  // 0600 differs from the 0644 a new file gets, so a replacement that took the default mode would
  // fail the last check.
  ASSERT_EQ(::chmod((root_ / "plan.md").c_str(), 0600), 0);
  const ExportResult result = Export("lesson", "plan.md");
  ASSERT_EQ(result.SavedPath, (root_ / "plan.md").string());
  EXPECT_EQ(ReadAll(root_ / "plan.md"), result.Markdown);
  struct stat info {};
  ASSERT_EQ(::stat((root_ / "plan.md").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ExportSaveTest, NeitherALinkOutNorANulInTheSlugLeadsTheTextElsewhere) {
  const fs::path outside = test_support::TestHome() / "outside";
  ASSERT_FALSE(core::MakeDirs(outside));
  ASSERT_EQ(::symlink(outside.c_str(), (root_ / "plans").c_str()), 0);
  EXPECT_EQ(Export("lesson", "plans/plan.md").SavedPath, "");
  EXPECT_TRUE(fs::is_empty(outside));

  // The explicit length 11 keeps the NUL and the four letters after it; from the literal alone the
  // string would end at "lesson" and name the real project.
  EXPECT_EQ(Export(std::string("lesson\0evil", 11), "plan.md").SavedPath, "");
  EXPECT_FALSE(fs::exists(root_ / "plan.md"));
}

}  // namespace
}  // namespace tavelund::lessonplan
