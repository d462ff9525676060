// How the repository guides a teacher: who commits, what "nothing to commit" means, and the
// hooks that keep keys out of history. git runs with no system configuration and an empty HOME,
// as on a freshly set-up machine.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/subprocess.h"
#include "git/errors.h"
#include "git/hooks.h"
#include "git/identity.h"
#include "git/repository.h"
#include "git/run_git.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::git {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::IsOk;
using ::testing::HasSubstr;

// Gives each test a "quiz" folder under the test home and clears identity settings inherited from
// the environment. Tests call the repository functions directly and use Git() to look at the
// result through git itself.
class GitGuidanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Git takes an identity from these variables, or another global file from GIT_CONFIG_GLOBAL.
    // One left over from the developer's shell could hide the missing identity that the tests
    // depend on.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME", "GIT_AUTHOR_EMAIL",
                             "GIT_COMMITTER_EMAIL", "GIT_CONFIG_GLOBAL", "EMAIL"}) {
      ::unsetenv(name);
    }
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("XDG_CONFIG_HOME", (test_support::TestHome() / ".config").c_str(), 1);
    // MakeDirs returns an error that converts to true on failure, so ASSERT_FALSE means it
    // succeeded.
    ASSERT_FALSE(core::MakeDirs(project_));
  }
  void File(const std::string& rel, std::string_view content) {
    ASSERT_FALSE(core::MakeDirs((project_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(project_ / rel, content));
  }
  std::string Git(std::vector<std::string> args) {
    auto out = runGitCmd(ctx_, project_.string(), args);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    // A failed command is recorded without ending the test, and the caller goes on with an empty
    // string.
    return out.value_or("");
  }
  // The spaces around the name are deliberate: SetIdentity has to trim them, and the first test
  // reads back the bare name.
  void Identify() { ASSERT_THAT(SetIdentity(ctx_, project_.string(), " 김선생 ", "t@school.kr"), IsOk()); }

  const fs::path project_ = test_support::TestHome() / "quiz";
  const core::Context ctx_ = core::Context::Background();
};

TEST_F(GitGuidanceTest, TheFirstCommitAsksWhoCommitsAndKeepsTheAnswerInTheProject) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  File("index.html", "<h1>퀴즈</h1>\n");
  EXPECT_FALSE(HasIdentity(ctx_, project_.string()));
  EXPECT_THAT(StageAndCommit(ctx_, project_.string(), "처음"), IsError(ErrIdentityMissing));
  EXPECT_EQ(Git({"status", "--porcelain"}), "?? index.html") << "nothing staged before asking";

  Identify();
  EXPECT_TRUE(HasIdentity(ctx_, project_.string()));
  EXPECT_EQ(Git({"config", "--local", "user.name"}), "김선생");
  EXPECT_FALSE(fs::exists(test_support::TestHome() / ".gitconfig")) << "never the global file";
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "처음"), IsOk());
  EXPECT_EQ(Git({"log", "-1", "--format=%an <%ae>"}), "김선생 <t@school.kr>");
}

TEST_F(GitGuidanceTest, AnIdentityThatCannotBeStoredIsRefused) {
  struct Case {
    std::string_view name, email;
  };
  const std::string too_long(401, 'a');
  // Covers empty fields, a missing or doubled "@", line breaks, angle brackets, a space inside the
  // address and a 401-character name. Git stores a committer as "name <email>" on one header line,
  // so brackets or line breaks would corrupt it.
  const Case refused[] = {{"", "t@school.kr"},          {"김선생", ""},
                          {"김선생", "school.kr"},      {"김선생", "a@b@c"},
                          {"김\n선생", "t@school.kr"},  {"김 <x@y>", "t@school.kr"},
                          {"김선생", "t@school.kr\nx"}, {"김선생", "t @school.kr"},
                          {too_long, "t@school.kr"}};
  for (const Case& c : refused) {
    EXPECT_THAT(CheckIdentity(c.name, c.email), IsError(ErrInvalidIdentity)) << c.name << " / " << c.email;
  }
  // Outer spaces are tolerated because they are trimmed; inner spaces in the name and "." or "+"
  // in the address are valid.
  EXPECT_THAT(CheckIdentity("  Kim Sun-saeng ", " kim.t+class@school.kr "), IsOk());
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  // Passed on to git config, "--global" would be read as an option. The refusal must also leave no
  // usable identity behind.
  EXPECT_THAT(SetIdentity(ctx_, project_.string(), "김선생", "--global"), IsError(ErrInvalidIdentity));
  EXPECT_FALSE(HasIdentity(ctx_, project_.string()));
}

TEST_F(GitGuidanceTest, NothingToCommitIsExplainedWithGitsOwnWordsKept) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  Identify();
  File("a.txt", "1\n");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "first"), IsOk());
  const core::Error again = StageAndCommit(ctx_, project_.string(), "again");
  EXPECT_THAT(again, IsError(ErrNothingToCommit));
  // The message must equal the sentinel's exactly, so git's own words may appear only in the
  // attached GitWords.
  EXPECT_EQ(again.message(), ErrNothingToCommit.message());
  ASSERT_NE(core::As<GitWords>(again), nullptr);
  EXPECT_THAT(core::As<GitWords>(again)->output, HasSubstr("nothing to commit"));
  ASSERT_NE(core::As<core::ExitDetail>(again), nullptr) << "git's failure stays reachable";
}

TEST_F(GitGuidanceTest, TheEditorsRepositoryHasHooksThatRefuseAKey) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  for (const char* hook : {"pre-commit", "pre-push"}) {
    struct stat info {};
    ASSERT_EQ(::stat((project_ / ".git" / "hooks" / hook).c_str(), &info), 0) << hook;
    // The mask drops the file type bits. Git ignores a hook that is not executable, so a lost
    // execute bit would silently turn the check off.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << hook;
  }
  Identify();
  // After "sk-" come 29 allowed characters, past the 20 that the API key pattern asks for.
  File("app.js", "const key = 'sk-proj-abcdefghijklmnopqrstuvwx';\n");
  const core::Error refused = StageAndCommit(ctx_, project_.string(), "키 추가");
  EXPECT_THAT(refused, IsError(ErrCommitHookRefused));
  ASSERT_NE(core::As<GitWords>(refused), nullptr);
  EXPECT_THAT(core::As<GitWords>(refused)->output, HasSubstr("Sensitive data or API key detected"));
  EXPECT_THAT(core::As<GitWords>(refused)->output, ::testing::Not(HasSubstr("abcdefghijklmnop")))
      << "the key is masked";
  // rev-list --all prints each commit reachable from a ref, so empty output proves the refusal
  // left none.
  EXPECT_EQ(Git({"rev-list", "--all"}), "") << "no commit was made";

  File("app.js", "const key = process.env.OPENAI_API_KEY;\n");
  // Succeeds only if the corrected file is staged again in place of the refused content. The new
  // line names a variable and holds no "sk-" text.
  EXPECT_THAT(StageAndCommit(ctx_, project_.string(), "환경 변수로"), IsOk());
}

TEST_F(GitGuidanceTest, MissingHooksComeBackOnlyInTheEditorsRepository) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  fs::remove(project_ / ".git" / "hooks" / "pre-commit");
  // One hook is deleted and the other replaced, so a single EnsureRepository call must restore the
  // first without overwriting the second.
  File(".git/hooks/pre-push", "#!/bin/sh\nexit 0\n# the teacher's own\n");
  ASSERT_THAT(EnsureRepository(ctx_, project_.string()), IsOk());
  EXPECT_TRUE(fs::exists(project_ / ".git" / "hooks" / "pre-commit"));
  EXPECT_THAT(*core::ReadWholeFile(project_ / ".git" / "hooks" / "pre-push"), HasSubstr("the teacher's own"));

  const fs::path own = test_support::TestHome() / "own";
  ASSERT_FALSE(core::MakeDirs(own));
  // Plain git init stands in for a repository the teacher made without InitRepo. Its hooks folder
  // is then removed, so a pre-commit file found afterwards could only have come from
  // EnsureRepository.
  ASSERT_TRUE(runGitCmd(ctx_, own.string(), {"init", "-q"}));
  fs::remove_all(own / ".git" / "hooks");
  ASSERT_THAT(EnsureRepository(ctx_, own.string()), IsOk());
  EXPECT_FALSE(fs::exists(own / ".git" / "hooks" / "pre-commit")) << "a teacher's repository is left alone";
}

}  // namespace
}  // namespace tavelund::git
