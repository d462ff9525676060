// Installed dependencies stay out of the commits of repositories the editor makes, without a
// file of the teacher's being written; the teacher's own exclusions and repositories are kept.
#include "git/local_exclude.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "git/hooks.h"
#include "git/repository.h"
#include "support/error_matchers.h"
#include "support/git_identity.h"
#include "support/temp_home.h"

namespace tavelund::git {
namespace {

namespace fs = std::filesystem;
using test_support::IsOk;

// Spelled out separately from the code under test, so a changed text there fails these tests.
constexpr std::string_view kBlock =
    "# Installed dependencies come back with `npm ci`; the editor keeps them out of commits.\n"
    "node_modules/\n";

// Gives each test a project folder, with helpers that write files, read them back and run real git
// in it.
class LocalExcludeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UseTestGitIdentity();
    ::setenv("TAVELUND_SANDBOX", "none", 1);
    ASSERT_FALSE(core::MakeDirs(project_));
  }
  void File(const fs::path& path, std::string_view content = "x\n") {
    ASSERT_FALSE(core::MakeDirs(path.parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(path, content));
  }
  // A file that cannot be read gives "<missing>", so a comparison shows a readable value instead
  // of the test stopping.
  std::string Read(const fs::path& path) { return core::ReadWholeFile(path).value_or("<missing>"); }
  // A failed run is recorded with git's standard error but does not end the test; the trimmed
  // output is still returned.
  std::string Git(std::vector<std::string> args) {
    core::Partial<core::ProcessOutput> run =
        core::RunProcess(ctx_, {.program = "git",
                                .args = args,
                                .working_dir = project_,
                                .output = core::OutputMode::kSeparate});
    EXPECT_FALSE(run.error) << run.error.message() << " " << run.value.err;
    return std::string(core::TrimSpace(run.value.out));
  }

  const core::Context ctx_ = core::Context::Background();
  const fs::path project_ = test_support::TestHome() / "react 앱";
  // Built from project_, so it has to stay declared after it.
  const fs::path exclude_ = project_ / ".git/info/exclude";
};

TEST_F(LocalExcludeTest, AnEditorRepositoryCommitsTheProjectButNotItsInstalledDependencies) {
  File(project_ / "package.json", "{}\n");
  File(project_ / "node_modules/react/index.js");
  // Shares only the beginning of its name with the excluded folder, so it must still be committed.
  File(project_ / "src/node_modules_notes.txt");
  // InitRepo drops the error of ExcludeInstalledDependencies, so its success says nothing about
  // the exclusion; the ls-files listing below does.
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "첫 버전"), IsOk());
  EXPECT_EQ(Git({"ls-files"}), "package.json\nsrc/node_modules_notes.txt");
  EXPECT_EQ(Read(project_ / "package.json"), "{}\n") << "no file of the project is written";
  EXPECT_FALSE(fs::exists(project_ / ".gitignore"));
}

TEST_F(LocalExcludeTest, AnExistingExcludeFileGainsTheLineOnce) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The rows cover a last line without a newline, a complete last line, two spellings that already
  // count, and an empty file, which gets the block with no newline before it.
  const Case cases[] = {
      {"*.log", "*.log\n" + std::string(kBlock)},
      {"# mine\n*.log\n", "# mine\n*.log\n" + std::string(kBlock)},
      {"node_modules\n", "node_modules\n"},
      {"  /node_modules/  \n", "  /node_modules/  \n"},
      {"", std::string(kBlock)},
  };
  for (const Case& c : cases) {
    File(exclude_, c.before);
    ASSERT_THAT(ExcludeInstalledDependencies(project_.string()), IsOk());
    // The second call must recognise the line the first one left and write nothing.
    ASSERT_THAT(ExcludeInstalledDependencies(project_.string()), IsOk());
    EXPECT_EQ(Read(exclude_), c.after) << "before: " << c.before;
  }
}

TEST_F(LocalExcludeTest, ALinkInPlaceOfTheFileIsNotWrittenThrough) {
  const fs::path outside = test_support::TestHome() / "outside.txt";
  File(outside, "teacher's file\n");
  ASSERT_FALSE(core::MakeDirs(exclude_.parent_path()));
  fs::create_symlink(outside, exclude_);
  // The link makes the open fail with something other than ENOENT, so the call returns that error
  // and never reaches the creation branch.
  EXPECT_FALSE(ExcludeInstalledDependencies(project_.string()).ok());
  EXPECT_EQ(Read(outside), "teacher's file\n");
}

TEST_F(LocalExcludeTest, ARepositoryTheTeacherMadeIsLeftAlone) {
  Git({"init", "-q"});
  // Whatever git init left is the baseline, even no file at all: Read then gives "<missing>" both
  // times.
  const std::string before = Read(exclude_);
  ASSERT_THAT(EnsureRepository(ctx_, project_.string()), IsOk());
  EXPECT_EQ(Read(exclude_), before);
}

}  // namespace
}  // namespace tavelund::git
