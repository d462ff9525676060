#include "workspace/project_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "harness/errors.h"
#include "support/temp_home.h"
#include "workspace/errors.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProjectRegistryTest : public ::testing::Test {
 protected:
  fs::path ListFile() const { return test_support::TestHome() / "TavelundEditor" / "projects.json"; }
  fs::path ProjectsDir() const { return test_support::TestHome() / "TavelundProjects"; }
  std::string ListText() const { return core::ReadWholeFile(ListFile()).value_or("<missing>"); }

  ProjectRegistry registry_{ListFile(), ProjectsDir(),
                     [this](const std::string& dir, const std::string& id, const std::string& name,
                            const std::string& slug) -> core::Error {
                       applied_.push_back(id + ":" + name + ":" + slug);
                       if (id == "broken") return core::Error::New("template failed");
                       return core::WriteWholeFile(fs::path(dir) / "index.html", name);
                     }};
  std::vector<std::string> applied_;
};

std::vector<std::string> Slugs(const std::vector<Project>& projects) {
  std::vector<std::string> slugs;
  for (const Project& p : projects) slugs.push_back(p.Slug);
  return slugs;
}

TEST_F(ProjectRegistryTest, FirstListingCreatesAnEmptyListFile) {
  auto list = registry_.ListProjects();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  EXPECT_EQ(ListText(), "[]");
}

TEST_F(ProjectRegistryTest, CreateTrimsNormalisesAndWritesABlankReadme) {
  auto project = registry_.CreateProject("  Quiz ", " My-Quiz ", "");
  ASSERT_TRUE(project) << project.error().message();
  EXPECT_EQ(project->Name, "Quiz");
  EXPECT_EQ(project->Slug, "my-quiz");
  EXPECT_EQ(project->Template, "blank");
  EXPECT_EQ(project->Path, (ProjectsDir() / "my-quiz").string());
  EXPECT_EQ(project->CreatedAt, project->UpdatedAt);
  EXPECT_EQ(core::ReadWholeFile(ProjectsDir() / "my-quiz" / "README.md").value(),
            "# Quiz\n\nTavelund Editor Project (blank)\n");
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(ListText(), "[\n  {\n    \"name\": \"Quiz\",\n    \"slug\": \"my-quiz\",\n    \"template\": \"blank\",\n"
                        "    \"path\": \"" + project->Path + "\",\n    \"createdAt\": \"" + project->CreatedAt +
                        "\",\n    \"updatedAt\": \"" + project->UpdatedAt + "\"\n  }\n]");
}

TEST_F(ProjectRegistryTest, BlankProjectKeepsAnExistingReadme) {
  ASSERT_FALSE(core::MakeDirs(ProjectsDir() / "kept"));
  ASSERT_FALSE(core::WriteWholeFile(ProjectsDir() / "kept" / "README.md", "mine"));
  ASSERT_TRUE(registry_.CreateProject("Kept", "kept", "blank"));
  EXPECT_EQ(core::ReadWholeFile(ProjectsDir() / "kept" / "README.md").value(), "mine");
}

TEST_F(ProjectRegistryTest, TemplateIsAppliedWithTheTrimmedNameAndSlug) {
  auto project = registry_.CreateProject(" 분수 퀴즈 ", "Fraction", "web-static");
  ASSERT_TRUE(project);
  EXPECT_THAT(applied_, ElementsAre("web-static:분수 퀴즈:fraction"));
  EXPECT_EQ(project->Template, "web-static");
}

TEST_F(ProjectRegistryTest, FailedTemplateLeavesNoFolderAndNoEntry) {
  auto project = registry_.CreateProject("Broken", "broken", "broken");
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().message(), "template failed");
  EXPECT_FALSE(fs::exists(ProjectsDir() / "broken"));
  EXPECT_TRUE(registry_.ListProjects()->empty());
}

TEST_F(ProjectRegistryTest, BadNamesAndSlugsGetTheirSentinels) {
  struct Case {
    std::string name, slug;
    Error expected;
  };
  const Case cases[] = {
      {"", "bad_slug", ErrNameRequired},          {"  ", "ok", ErrNameRequired},
      {"N", "", ErrInvalidSlug},                  {"N", "under_score", ErrInvalidSlug},
      {"N", "-app", ErrInvalidSlug},              {"N", "app-", ErrInvalidSlug},
      {"N", "with blank", ErrInvalidSlug},        {"N", std::string(64, 'a'), ErrInvalidSlug},
      {"N", "..", ErrInvalidSlug},                {"N", "a/b", ErrInvalidSlug},
      {"N", std::string("a\0b", 3), ErrInvalidSlug},
  };
  for (const Case& c : cases) {
    auto project = registry_.CreateProject(c.name, c.slug, "");
    ASSERT_FALSE(project) << c.slug;
    EXPECT_TRUE(Is(project.error(), c.expected)) << c.slug << ": " << project.error().message();
  }
  EXPECT_TRUE(registry_.CreateProject("N", std::string(63, 'a'), ""));
  EXPECT_TRUE(registry_.CreateProject("N", "a", ""));
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(ProjectsDir())) made.push_back(entry.path().filename());
  std::sort(made.begin(), made.end());
  EXPECT_THAT(made, ElementsAre("a", std::string(63, 'a'))) << "no refused slug left a folder";
}

TEST_F(ProjectRegistryTest, ExistingSlugInOtherCaseIsRefused) {
  ASSERT_TRUE(registry_.CreateProject("Quiz", "quiz", ""));
  auto again = registry_.CreateProject("Other", "QUIZ", "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), ErrProjectExists);
}

TEST_F(ProjectRegistryTest, GetRenameAndDeleteNormaliseTheSlug) {
  for (auto slug : {"first", "middle", "last"}) ASSERT_TRUE(registry_.CreateProject(slug, slug, ""));
  auto found = registry_.GetProject("  MIDDLE ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Slug, "middle");
  ASSERT_TRUE(registry_.CreateProject("Key", "\u212Aey", ""));  // KELVIN SIGN lower-cases to k
  EXPECT_EQ(registry_.GetProject("key")->Slug, "key");
  ASSERT_FALSE(registry_.DeleteProject("KEY"));

  auto renamed = registry_.RenameProject("Middle", " 새 이름 ");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->Name, "새 이름");
  EXPECT_EQ(renamed->Slug, found->Slug);
  EXPECT_EQ(renamed->Path, found->Path);
  EXPECT_EQ(renamed->CreatedAt, found->CreatedAt);

  ASSERT_FALSE(registry_.DeleteProject("middle"));
  EXPECT_THAT(Slugs(registry_.ListProjects().value()), ElementsAre("first", "last"));
  EXPECT_FALSE(fs::exists(ProjectsDir() / "middle"));
}

TEST_F(ProjectRegistryTest, MissingProjectsAndTheOrderOfChecks) {
  EXPECT_EQ(registry_.GetProject(" ").error(), ErrProjectNotFound);
  EXPECT_FALSE(fs::exists(ListFile())) << "an empty slug touches nothing";
  EXPECT_EQ(registry_.GetProject("nope").error(), ErrProjectNotFound);
  EXPECT_EQ(registry_.RenameProject("", "").error(), ErrNameRequired);
  EXPECT_EQ(registry_.RenameProject("nope", "x").error(), ErrProjectNotFound);
  EXPECT_EQ(registry_.DeleteProject("nope"), ErrProjectNotFound);
}

TEST_F(ProjectRegistryTest, DamagedListFailsEveryOperationAndIsNeverOverwritten) {
  ASSERT_FALSE(core::MakeDirs(ListFile().parent_path()));
  ASSERT_FALSE(core::WriteWholeFile(ListFile(), "[{\"name\": "));
  const auto expect_parse_failure = [](const core::Error& err) {
    EXPECT_THAT(err.message(), HasSubstr("projects.json 파싱 실패: "));
  };
  expect_parse_failure(registry_.ListProjects().error());
  expect_parse_failure(registry_.GetProject("a").error());
  expect_parse_failure(registry_.CreateProject("A", "a", "").error());
  expect_parse_failure(registry_.RenameProject("a", "b").error());
  expect_parse_failure(registry_.DeleteProject("a"));
  EXPECT_EQ(ListText(), "[{\"name\": ");
  EXPECT_FALSE(fs::exists(ProjectsDir() / "a"));
}

TEST_F(ProjectRegistryTest, DeleteNeverRemovesAFolderOutsideTheProjectsFolder) {
  const fs::path outside = test_support::TestHome() / "precious";
  ASSERT_FALSE(core::MakeDirs(outside));
  ASSERT_FALSE(core::MakeDirs(ListFile().parent_path()));
  for (const std::string& path : {outside.string(), ProjectsDir().string(), ProjectsDir().string() + "/../precious"}) {
    ASSERT_FALSE(core::WriteWholeFile(ListFile(), R"([{"name":"x","slug":"x","path":")" + path + R"("}])"));
    ASSERT_FALSE(core::MakeDirs(ProjectsDir()));
    EXPECT_FALSE(registry_.DeleteProject("x"));
    EXPECT_TRUE(fs::exists(outside)) << path;
    EXPECT_TRUE(fs::exists(ProjectsDir())) << path;
  }
}

TEST(DefaultLocationsTest, FollowThePerUserFolders) {
  EXPECT_EQ(DefaultRegistryPath(), (test_support::TestHome() / "TavelundEditor" / "projects.json").string());
  EXPECT_EQ(DefaultProjectsDir(), (test_support::TestHome() / "TavelundProjects").string());
}

}  // namespace
}  // namespace tavelund::workspace
