#include "workspace/project_registry.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/files.h"
#include "harness/errors.h"
#include "support/temp_home.h"
#include "workspace/errors.h"
#include "support/error_matchers.h"

namespace tavelund::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ProjectRegistryTest : public ::testing::Test {
 protected:
  fs::path ListFile() const { return test_support::TestHome() / "TavelundEditor" / "projects.json"; }
  fs::path ProjectsDir() const { return test_support::TestHome() / "TavelundProjects"; }
  // The fallback text turns a missing list into an ordinary mismatch in the comparison instead of
  // a failed value access.
  std::string ListText() const { return core::ReadWholeFile(ListFile()).value_or("<missing>"); }

  // The applier captures the fixture, and applied_ is declared after registry_, so it is not yet
  // constructed while the registry is. The applier may therefore run only from later calls, not
  // from the registry's constructor.
  ProjectRegistry registry_{ListFile(), ProjectsDir(),
                     [this](const std::string& dir, const std::string& id, const std::string& name,
                            const std::string& slug) -> core::Error {
                       applied_.push_back(id + ":" + name + ":" + slug);
                       // Fails after recording the call but before writing anything, which meets
                       // the applier's duty to leave the folder as it found it.
                       if (id == "broken") return core::Error::New("template failed");
                       return core::WriteWholeFile(fs::path(dir) / "index.html", name);
                     }};
  std::vector<std::string> applied_;
};

// Keeps the order of the input, so callers can also check the stored order.
std::vector<std::string> Slugs(const std::vector<Project>& projects) {
  std::vector<std::string> slugs;
  for (const Project& p : projects) slugs.push_back(p.Slug);
  return slugs;
}

// A missing list counts as an empty one, and listing it also writes the file.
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
  // The blank README is written by the registry itself, without going through the applier.
  EXPECT_TRUE(applied_.empty());
  // Compares the whole text, so key order, two-space indentation and the absent final newline are
  // all part of the expected format.
  EXPECT_EQ(ListText(), "[\n  {\n    \"name\": \"Quiz\",\n    \"slug\": \"my-quiz\",\n    \"template\": \"blank\",\n"
                        "    \"path\": \"" + project->Path + "\",\n    \"createdAt\": \"" + project->CreatedAt +
                        "\",\n    \"updatedAt\": \"" + project->UpdatedAt + "\"\n  }\n]");
}

// The folder exists before the call and is reused. Writing the README unconditionally would
// destroy the teacher's text.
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
  // The folder did not exist before, so the failed call has to take away the one it made.
  EXPECT_FALSE(fs::exists(ProjectsDir() / "broken"));
  EXPECT_TRUE(registry_.ListProjects()->empty());
}

TEST_F(ProjectRegistryTest, BadNamesAndSlugsGetTheirSentinels) {
  struct Case {
    std::string name, slug;
    Error expected;
  };
  // The first row breaks both rules and expects the name error, which fixes the order of the
  // checks. The last row passes its length explicitly because a plain C string would end at the
  // NUL and become the valid slug "a".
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
    EXPECT_THAT(project.error(), test_support::IsError(c.expected)) << c.slug << ": " << project.error().message();
  }
  // These are the two ends of the allowed length: 1 + 61 + 1 = 63 characters, or a single one
  // because the rest of the pattern is optional. The table above has 64 refused.
  EXPECT_TRUE(registry_.CreateProject("N", std::string(63, 'a'), ""));
  EXPECT_TRUE(registry_.CreateProject("N", "a", ""));
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(ProjectsDir())) made.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(made.begin(), made.end());
  EXPECT_THAT(made, ElementsAre("a", std::string(63, 'a'))) << "no refused slug left a folder";
}

// The slug is lower-cased before the lookup for duplicates, so "QUIZ" collides with the stored
// "quiz".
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
  // Validity is judged after lower-casing, so a non-ASCII letter that folds to an ASCII one is
  // accepted. The project is deleted again to keep it out of the final listing.
  ASSERT_TRUE(registry_.CreateProject("Key", "\u212Aey", ""));  // KELVIN SIGN lower-cases to k
  EXPECT_EQ(registry_.GetProject("key")->Slug, "key");
  ASSERT_FALSE(registry_.DeleteProject("KEY"));

  auto renamed = registry_.RenameProject("Middle", " 새 이름 ");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->Name, "새 이름");
  // Only the name may change: slug, path and creation time are compared with the copy fetched
  // before the rename.
  EXPECT_EQ(renamed->Slug, found->Slug);
  EXPECT_EQ(renamed->Path, found->Path);
  EXPECT_EQ(renamed->CreatedAt, found->CreatedAt);

  ASSERT_FALSE(registry_.DeleteProject("middle"));
  EXPECT_THAT(Slugs(registry_.ListProjects().value()), ElementsAre("first", "last"));
  EXPECT_FALSE(fs::exists(ProjectsDir() / "middle"));
}

TEST_F(ProjectRegistryTest, MissingProjectsAndTheOrderOfChecks) {
  // This call has to come first, because the next check needs a list file that no earlier
  // operation has created.
  EXPECT_EQ(registry_.GetProject(" ").error(), ErrProjectNotFound);
  EXPECT_FALSE(fs::exists(ListFile())) << "an empty slug touches nothing";
  EXPECT_EQ(registry_.GetProject("nope").error(), ErrProjectNotFound);
  // Both arguments are bad here, and the name error wins because the name is checked before the
  // slug is looked up.
  EXPECT_EQ(registry_.RenameProject("", "").error(), ErrNameRequired);
  EXPECT_EQ(registry_.RenameProject("nope", "x").error(), ErrProjectNotFound);
  EXPECT_EQ(registry_.DeleteProject("nope"), ErrProjectNotFound);
}

TEST_F(ProjectRegistryTest, DamagedListFailsEveryOperationAndIsNeverOverwritten) {
  ASSERT_FALSE(core::MakeDirs(ListFile().parent_path()));
  // The JSON stops in the middle of an object, so the file exists but cannot be parsed.
  ASSERT_FALSE(core::WriteWholeFile(ListFile(), "[{\"name\": "));
  const auto expect_parse_failure = [](const core::Error& err) {
    EXPECT_THAT(err.message(), HasSubstr("projects.json 파싱 실패: "));
  };
  expect_parse_failure(registry_.ListProjects().error());
  expect_parse_failure(registry_.GetProject("a").error());
  expect_parse_failure(registry_.CreateProject("A", "a", "").error());
  expect_parse_failure(registry_.RenameProject("a", "b").error());
  expect_parse_failure(registry_.DeleteProject("a"));
  // An operation that took the unreadable list for an empty one would save over it and lose every
  // entry. The text must therefore be unchanged after all five calls.
  EXPECT_EQ(ListText(), "[{\"name\": ");
  // Creating loads the list before it makes the folder, so the failed call leaves none behind.
  EXPECT_FALSE(fs::exists(ProjectsDir() / "a"));
}

TEST_F(ProjectRegistryTest, DeleteNeverRemovesAFolderOutsideTheProjectsFolder) {
  const fs::path outside = test_support::TestHome() / "precious";
  ASSERT_FALSE(core::MakeDirs(outside));
  ASSERT_FALSE(core::MakeDirs(ListFile().parent_path()));
  // Three stored paths that must not be removed: a folder elsewhere, the projects folder itself,
  // and one that begins with the projects folder but leaves it through "..". A plain prefix
  // comparison would accept the last.
  for (const std::string& path : {outside.string(), ProjectsDir().string(), ProjectsDir().string() + "/../precious"}) {
    ASSERT_FALSE(core::WriteWholeFile(ListFile(), R"([{"name":"x","slug":"x","path":")" + path + R"("}])"));
    // The third path can only resolve if the projects folder exists, and so can the check below
    // that it was left in place.
    ASSERT_FALSE(core::MakeDirs(ProjectsDir()));
    // A core::Error that tests false means success: deleting succeeds even though the folder is
    // left alone.
    EXPECT_FALSE(registry_.DeleteProject("x"));
    EXPECT_TRUE(fs::exists(outside)) << path;
    EXPECT_TRUE(fs::exists(ProjectsDir())) << path;
  }
}

TEST_F(ProjectRegistryTest, ASlugWithANulIsRefusedAndNeverReachesTheShorterOne) {
  ASSERT_TRUE(registry_.CreateProject("Quiz", "quiz", ""));
  // The length of 14 keeps the part after the NUL. Read as a C string this would be "quiz", the
  // project just created, so a cut-off slug would rename or delete the wrong one.
  const std::string cut("quiz\0/../other", 14);
  EXPECT_EQ(registry_.GetProject(cut).error(), ErrInvalidSlug);
  EXPECT_EQ(registry_.RenameProject(cut, "Renamed").error(), ErrInvalidSlug);
  EXPECT_EQ(registry_.DeleteProject(cut), ErrInvalidSlug);
  EXPECT_EQ(registry_.GetProject("quiz")->Name, "Quiz");
  EXPECT_TRUE(fs::exists(ProjectsDir() / "quiz" / "README.md"));
}

TEST_F(ProjectRegistryTest, DeleteRemovesOnlyAnAbsoluteStoredPathAndFollowsNoLink) {
  const fs::path outside = test_support::TestHome() / "outside";
  ASSERT_FALSE(core::MakeDirs(outside / "inner"));
  ASSERT_FALSE(core::WriteWholeFile(outside / "inner" / "keep.txt", "keep"));
  ASSERT_TRUE(registry_.CreateProject("B", "b", ""));
  ASSERT_EQ(::symlink(outside.c_str(), (ProjectsDir() / "linked").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (ProjectsDir() / "b" / "to_outside").c_str()), 0);
  const std::string b_path = (ProjectsDir() / "b").string();
  // Each entry tests one rule. "rel" has a relative path, "through" passes a link on the way,
  // "linked" is itself a link, and "twin" shares its folder with "b".
  const std::string list = R"([{"name":"rel","slug":"rel","path":"b"},)"
                           R"({"name":"through","slug":"through","path":")" + (ProjectsDir() / "linked" / "inner").string() + R"("},)"
                           R"({"name":"linked","slug":"linked","path":")" + (ProjectsDir() / "linked").string() + R"("},)"
                           R"({"name":"twin","slug":"twin","path":")" + b_path + R"("},)"
                           R"({"name":"B","slug":"b","path":")" + b_path + R"("}])";
  ASSERT_FALSE(core::WriteWholeFile(ListFile(), list));

  // "twin" is deleted while "b" still names the same folder, so the folder has to stay. "rel"
  // would hit that folder too if its path were resolved against the projects folder.
  for (const char* slug : {"rel", "through", "linked", "twin"}) EXPECT_FALSE(registry_.DeleteProject(slug)) << slug;
  EXPECT_TRUE(fs::exists(ProjectsDir() / "b" / "README.md")) << "relative \"b\" and a twin entry leave b alone";
  EXPECT_EQ(core::ReadWholeFile(outside / "inner" / "keep.txt").value(), "keep");
  // symlink_status looks at the link itself. A plain exists would follow it and report on the
  // target instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ProjectsDir() / "linked"))) << "a linked folder loses only the link";

  // With "twin" gone no other entry names this folder, so now it is removed, including the link
  // inside it but not that link's target.
  ASSERT_FALSE(registry_.DeleteProject("b"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ProjectsDir() / "b")));
  EXPECT_EQ(core::ReadWholeFile(outside / "inner" / "keep.txt").value(), "keep") << "a link inside is not followed";
  EXPECT_TRUE(registry_.ListProjects()->empty());
}

TEST_F(ProjectRegistryTest, AFailedTemplateLeavesTheTeachersOwnFolderAsItWas) {
  // The folder is there before the call, so the clean-up after a failed template must not treat it
  // as one the call made.
  ASSERT_FALSE(core::MakeDirs(ProjectsDir() / "broken" / "notes"));
  ASSERT_FALSE(core::WriteWholeFile(ProjectsDir() / "broken" / "notes" / "plan.txt", "teacher's plan"));
  auto project = registry_.CreateProject("Broken", "broken", "broken");
  ASSERT_FALSE(project);
  EXPECT_EQ(core::ReadWholeFile(ProjectsDir() / "broken" / "notes" / "plan.txt").value(), "teacher's plan");
  EXPECT_TRUE(registry_.ListProjects()->empty());
}

TEST_F(ProjectRegistryTest, AProjectFolderThatIsALinkIsRefused) {
  const fs::path outside = test_support::TestHome() / "outside";
  ASSERT_FALSE(core::MakeDirs(outside));
  ASSERT_FALSE(core::MakeDirs(ProjectsDir() / "real"));
  ASSERT_EQ(::symlink(outside.c_str(), (ProjectsDir() / "away").c_str()), 0);
  // "alias" leads to a sibling inside the projects folder and "away" leads out of it. Both are
  // refused, so being a link decides, not where it points.
  ASSERT_EQ(::symlink("real", (ProjectsDir() / "alias").c_str()), 0);
  for (const char* slug : {"away", "alias"}) {
    auto project = registry_.CreateProject("X", slug, "");
    ASSERT_FALSE(project) << slug;
    EXPECT_THAT(project.error(), test_support::IsError(ErrInvalidSlug)) << project.error().message();
  }
  // Neither target may have received a README, which shows the refusal comes before anything is
  // written through the link.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_empty(ProjectsDir() / "real"));
}

TEST_F(ProjectRegistryTest, AReadmeThatCannotBeLookedAtDoesNotStopABlankProject) {
  ASSERT_FALSE(core::MakeDirs(ProjectsDir() / "loop"));
  // The README is a link to itself, so following it fails with an error instead of answering
  // whether the file exists. Creation must go on and leave the link in place.
  ASSERT_EQ(::symlink("README.md", (ProjectsDir() / "loop" / "README.md").c_str()), 0);
  auto project = registry_.CreateProject("Loop", "loop", "");
  ASSERT_TRUE(project) << project.error().message();
  EXPECT_TRUE(fs::is_symlink(ProjectsDir() / "loop" / "README.md"));
}

TEST_F(ProjectRegistryTest, ChangesWaitForAnotherProcessesLockAndGiveUpInKorean) {
  ASSERT_TRUE(registry_.CreateProject("Quiz", "quiz", ""));
  const std::string before = ListText();
  // A 30 ms limit in place of the default ten seconds lets each refused change below give up
  // quickly.
  ProjectRegistry impatient(ListFile(), ProjectsDir(), nullptr, std::chrono::milliseconds(30));
  // flock locks belong to an open file: this one stands for another editor process.
  const int other = ::open((ListFile().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  // The open does not create the file. It works because the first CreateProject left the lock file
  // behind.
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(impatient.CreateProject("New", "new", "").error(), ErrProjectListBusy);
  EXPECT_EQ(impatient.RenameProject("quiz", "Renamed").error(), ErrProjectListBusy);
  EXPECT_EQ(impatient.DeleteProject("quiz"), ErrProjectListBusy);
  EXPECT_EQ(impatient.GetProject("quiz")->Name, "Quiz") << "reading needs no lock";
  EXPECT_EQ(ListText(), before);
  // The lock is taken before the folder is made, so a change that times out leaves nothing on
  // disk.
  EXPECT_FALSE(fs::exists(ProjectsDir() / "new"));
  ::close(other);
  // Closing the only descriptor released the flock, so the same registry object succeeds now and
  // its earlier timeouts have no lasting effect.
  EXPECT_TRUE(impatient.RenameProject("quiz", "Renamed"));
  EXPECT_TRUE(fs::exists(ListFile().string() + ".lock")) << "the lock file stays";
}

TEST_F(ProjectRegistryTest, LeftoverTemporaryListsAreRemovedAtStartUnlessTheListIsBusy) {
  ASSERT_TRUE(registry_.CreateProject("Quiz", "quiz", ""));
  // The name has to look like a temporary file of the list, since start-up clean-up touches
  // nothing else.
  const fs::path leftover = ListFile().parent_path() / ".projects.json.tmp-Ab12Cd";
  ASSERT_FALSE(core::WriteWholeFile(leftover, "[half"));
  {
    const int other = ::open((ListFile().string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // Clean-up happens in the constructor, so building a registry is the whole step under test. It
    // skips the clean-up while the lock is held.
    ProjectRegistry while_busy(ListFile(), ProjectsDir(), nullptr);
    EXPECT_TRUE(fs::exists(leftover)) << "a busy list may be another process's save in progress";
    ::close(other);
  }
  // The lock is free again, so this second construction may remove the leftover while the real
  // list stays readable.
  ProjectRegistry at_start(ListFile(), ProjectsDir(), nullptr);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_EQ(at_start.GetProject("quiz")->Name, "Quiz");
}

TEST(DefaultLocationsTest, FollowThePerUserFolders) {
  EXPECT_EQ(DefaultRegistryPath(), (test_support::TestHome() / "TavelundEditor" / "projects.json").string());
  EXPECT_EQ(DefaultProjectsDir(), (test_support::TestHome() / "TavelundProjects").string());
}

}  // namespace
}  // namespace tavelund::workspace
