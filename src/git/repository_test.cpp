// Against real repositories in the test's own folder, with git's identity and configuration
// fixed here so the developer's own settings change nothing.
#include "git/repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "core/files.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "git/errors.h"
#include "git/run_git.h"
#include "harness/refuse_nul.h"
#include "support/error_matchers.h"
#include "support/git_identity.h"
#include "support/temp_home.h"

namespace tavelund::git {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using test_support::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Pairs a project folder with a second way to run git, Git(), which sets up and inspects
// repositories without the functions being tested. Expected values therefore come from git itself.
class GitRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UseTestGitIdentity();
    // What git does with a repository, apart from confinement (the hostile repository tests run
    // it confined too): a local folder named as origin stays reachable.
    ::setenv("TAVELUND_SANDBOX", "none", 1);
    ASSERT_FALSE(core::MakeDirs(project_));
  }
  // Creates missing parent folders and replaces existing content, so the same call adds a file or
  // modifies a tracked one.
  void File(const std::string& rel, std::string_view content = "x\n") {
    ASSERT_FALSE(core::MakeDirs((project_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(project_ / rel, content));
  }
  // git as the test's own tool, outside the code under test (and outside its confinement, which
  // would refuse the test's home as a project).
  std::string Git(const fs::path& dir, std::vector<std::string> args) {
    core::Partial<core::ProcessOutput> run =
        core::RunProcess(ctx_, {.program = "git",
                                .args = args,
                                .working_dir = dir,
                                .output = core::OutputMode::kSeparate});
    // EXPECT and not ASSERT: a fatal assertion needs a void function, and this one returns text.
    // After a failed command the test goes on with whatever was printed.
    EXPECT_FALSE(run.error) << run.error.message() << " " << run.value.err;
    return std::string(core::TrimSpace(run.value.out));
  }
  // A repository on `branch` with one commit of a.txt.
  void CommittedRepo(const std::string& branch = "feat/initial-app") {
    Git(project_, {"init", "-q", "-b", branch});
    File("a.txt");
    Git(project_, {"add", "-A"});
    Git(project_, {"commit", "-q", "-m", "first"});
  }
  // A bare repository to push to, named as the project's origin.
  fs::path BareRemote() {
    const fs::path bare = test_support::TestHome() / "remote.git";
    Git(test_support::TestHome(), {"init", "-q", "--bare", bare.string()});
    Git(project_, {"remote", "add", "origin", bare.string()});
    return bare;
  }
  // One full ref name per line, trimmed by Git(): a remote without refs gives "" and one with a
  // single branch gives just its name, so tests can compare the whole text.
  std::string RemoteRefs(const fs::path& bare) {
    return Git(bare, {"for-each-ref", "--format=%(refname)"});
  }

  const core::Context ctx_ = core::Context::Background();
  // The blank and the non-ASCII letters would show up a path that is split or re-encoded on its
  // way to git. Set before SetUp runs, so TestHome() has to work during construction.
  const fs::path project_ = test_support::TestHome() / "수업 앱";
};

TEST_F(GitRepositoryTest, InitRepoStartsOnTheInitialBranchOnce) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  EXPECT_EQ(Git(project_, {"branch", "--show-current"}), "feat/initial-app");
  File("a.txt");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "first"), IsOk());
  const std::string head = Git(project_, {"rev-parse", "HEAD"});
  // git status succeeds this time, so InitRepo returns before init and checkout; HEAD and the
  // branch must not move.
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  EXPECT_EQ(Git(project_, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(Git(project_, {"branch", "--show-current"}), "feat/initial-app");
}

// A project folder inside some other repository (a teacher's home kept in git) gets its own:
// `git add -A` must never stage the folders around the project.
TEST_F(GitRepositoryTest, AProjectInsideAnotherRepositoryGetsItsOwn) {
  const fs::path outer = test_support::TestHome();
  Git(outer, {"init", "-q", "-b", "master"});
  // runGitCmd sets the search ceiling to the project's parent, here the outer repository's own
  // folder, so git finds no repository and exits with 128 instead of reporting the outer one.
  auto status = GetStatus(ctx_, project_.string());
  ASSERT_FALSE(status.has_value()) << "the outer repository is not the project's";
  EXPECT_THAT(status.error().message(),
              StartsWith("git branch --show-current 실패: exit status 128 ("));
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  EXPECT_TRUE(fs::is_directory(project_ / ".git"));
  File("a.txt");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "only the project"), IsOk());
  // Untracked files are left out because the project folder itself is untracked in the outer
  // repository; anything staged there would still be listed.
  EXPECT_EQ(Git(outer, {"status", "--porcelain", "--untracked-files=no"}), "");
  EXPECT_EQ(Git(project_, {"ls-files"}), "a.txt");
}

TEST_F(GitRepositoryTest, StatusListsChangesWithTheirNames) {
  CommittedRepo();
  File("a.txt", "changed\n");  // " M a.txt": the status blank comes first in the listing
  File("new.txt");
  Git(project_, {"add", "new.txt"});  // "A  new.txt"
  File("notes/with space.txt");
  File("한글.txt");
  auto status = GetStatus(ctx_, project_.string());
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(status->CurrentBranch, "feat/initial-app");
  EXPECT_FALSE(status->Clean);
  EXPECT_THAT(*status->ModifiedFiles, ElementsAre("a.txt", "new.txt"));
  EXPECT_THAT(*status->UntrackedFiles, ElementsAre("notes/", "한글.txt"));
  EXPECT_EQ(
      json::Write(*status),
      R"({"currentBranch":"feat/initial-app","clean":false,"modifiedFiles":["a.txt","new.txt"],)"
      R"("untrackedFiles":["notes/","한글.txt"],"aheadCount":0,"behindCount":0})");

  Git(project_, {"add", "-A"});
  status = GetStatus(ctx_, project_.string());
  ASSERT_TRUE(status.has_value());
  EXPECT_THAT(*status->ModifiedFiles, ElementsAre("a.txt", "new.txt", "notes/with space.txt", "한글.txt"));
  EXPECT_EQ(status->UntrackedFiles, std::nullopt);
}

TEST_F(GitRepositoryTest, CleanAndDetachedRepositories) {
  CommittedRepo();
  auto status = GetStatus(ctx_, project_.string());
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_TRUE(status->Clean);
  EXPECT_EQ(status->ModifiedFiles, std::nullopt);
  EXPECT_EQ(status->UntrackedFiles, std::nullopt);
  // With a detached HEAD, git branch --show-current succeeds and prints nothing; GetStatus puts
  // the word in place of that empty text.
  Git(project_, {"checkout", "-q", "--detach"});
  EXPECT_EQ(GetStatus(ctx_, project_.string())->CurrentBranch, "detached");
}

TEST_F(GitRepositoryTest, ParsingKeepsEveryEntryOfTheListing) {
  using namespace std::string_view_literals;
  // The path starts at the fourth character, so "MM  b -> c.txt" keeps its leading blank, and its
  // arrow is plain text. "R  new.txt" takes the next field, old.txt, as its origin. The empty
  // field and "x" are shorter than four characters and are skipped without ending the loop. The
  // last entry has no closing NUL and is still read to its end. The sv suffix carries the length;
  // a view made from a plain literal would stop at the first NUL.
  const GitStatus status = ParsePorcelainStatus(
      " M a.txt\0MM  b -> c.txt\0R  new.txt\0old.txt\0?? c/\0\0x\0?? 한글\n.txt"sv);
  EXPECT_THAT(*status.ModifiedFiles, ElementsAre("a.txt", " b -> c.txt", "old.txt → new.txt"));
  EXPECT_THAT(*status.UntrackedFiles, ElementsAre("c/", "한글\n.txt"));
  EXPECT_TRUE(ParsePorcelainStatus("").Clean);
}

// Names git would quote or a reader would trim come back exactly as they are on disk.
TEST_F(GitRepositoryTest, StatusNamesFilesAsTheyAre) {
  CommittedRepo();
  for (const char* name : {" notice.js", "수업 \"자료\".txt", "a\\b.js", "tab\there.txt"}) File(name);
  auto status = GetStatus(ctx_, project_.string());
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_TRUE(status->UntrackedFiles);
  EXPECT_THAT(*status->UntrackedFiles,
              ::testing::IsSupersetOf({" notice.js", "수업 \"자료\".txt", "a\\b.js", "tab\there.txt"}));
}

TEST_F(GitRepositoryTest, CommitKeepsTheMessageExactly) {
  CommittedRepo();
  File("b.txt");
  const std::string message = "수업 \"자료\" 추가 -- 'ok'\n\n본문: $(rm -rf /) `x` #1\n- 항목";
  // The outer blanks are trimmed by StageAndCommit. The rest travels as one argument with no shell
  // in between, so quotes, $(...) and backticks remain text.
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "  " + message + "\n\n"), IsOk());
  EXPECT_EQ(Git(project_, {"log", "-1", "--format=%B"}), message);
  EXPECT_EQ(Git(project_, {"status", "--porcelain"}), "");
}

TEST_F(GitRepositoryTest, BlankMessageNamesTheTime) {
  CommittedRepo();
  File("b.txt");
  // The message has minute precision and the clock may pass a minute during the commit: with 14:05
  // before and 14:06 after, either is right.
  const std::string before = DefaultCommitMessage(std::chrono::system_clock::now());
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), " \n "), IsOk());
  const std::string after = DefaultCommitMessage(std::chrono::system_clock::now());
  EXPECT_THAT(Git(project_, {"log", "-1", "--format=%s"}), ::testing::AnyOf(before, after));
  EXPECT_TRUE(std::regex_match(
      before, std::regex(R"(chore: update project \(\d{4}-\d\d-\d\d \d\d:\d\d\))")))
      << before;
}

TEST_F(GitRepositoryTest, NothingToCommitFailsWithGitsOwnWords) {
  CommittedRepo();
  // The tree is clean, so git commit exits with 1 and the porcelain listing is empty.
  // StageAndCommit then returns an error with two causes, ErrNothingToCommit and the failed run,
  // plus GitWords with the output of a further git status.
  core::Error err = StageAndCommit(ctx_, project_.string(), "again");
  ASSERT_TRUE(err);
  EXPECT_THAT(err, IsError(ErrNothingToCommit));
  ASSERT_NE(core::As<GitWords>(err), nullptr);
  EXPECT_THAT(core::As<GitWords>(err)->output, HasSubstr("nothing to commit"));
  ASSERT_NE(core::As<core::ExitDetail>(err), nullptr);
  EXPECT_EQ(core::As<core::ExitDetail>(err)->exit_code, 1);
}

TEST_F(GitRepositoryTest, PushesAFeatureBranchAndTracksIt) {
  CommittedRepo("feat/lesson");
  const fs::path bare = BareRemote();
  ASSERT_THAT(PushBranch(ctx_, project_.string(), "", " feat/lesson "), IsOk());
  EXPECT_EQ(RemoteRefs(bare), "refs/heads/feat/lesson");
  EXPECT_EQ(Git(project_, {"rev-parse", "--abbrev-ref", "@{upstream}"}), "origin/feat/lesson");
  // The empty branch is the checked-out one; refs/heads/ is the same name spelled in full.
  File("b.txt");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "more"), IsOk());
  ASSERT_THAT(PushBranch(ctx_, project_.string(), "origin", ""), IsOk());
  ASSERT_THAT(PushBranch(ctx_, project_.string(), bare.string(), "refs/heads/feat/lesson"), IsOk());
  EXPECT_EQ(Git(bare, {"rev-parse", "feat/lesson"}), Git(project_, {"rev-parse", "HEAD"}));
}

TEST_F(GitRepositoryTest, NeverPushesTheMainBranch) {
  // master is checked out so that an empty branch resolves to a protected one; main and heads/main
  // exist so that a push of either has something to send.
  CommittedRepo("master");
  Git(project_, {"branch", "main"});
  Git(project_, {"branch", "heads/main"});
  const fs::path bare = BareRemote();
  const fs::path pwned = test_support::TestHome() / "pwned";
  struct Case {
    std::string remote, branch;
    const core::Error& sentinel;
  };
  // Explicit lengths keep the NULs in the strings: 6 + 1 + 5 = 12 and 6 + 1 + 1 = 8. A NUL in the
  // branch is caught by CheckBranchName. One in the remote gets past CheckRemoteName and is
  // refused by runGitCmd before git starts, hence the different sentinel.
  const std::vector<Case> cases = {
      {"", "main", ErrMainBranchPush},
      {"", "Main", ErrMainBranchPush},
      {"origin", "refs/heads/master", ErrMainBranchPush},
      {"origin", "", ErrMainBranchPush},  // master is checked out
      {"origin", "refs/heads/Main", ErrMainBranchPush},
      {"origin", "feat/x:main", ErrUnsafeGitName},
      {"origin", "HEAD:refs/heads/main", ErrUnsafeGitName},
      {"origin", "+main", ErrUnsafeGitName},
      {"origin", "--force", ErrUnsafeGitName},
      {"--upload-pack=touch " + pwned.string(), "feat/x", ErrUnsafeGitName},
      {"--receive-pack=touch " + pwned.string(), "feat/x", ErrUnsafeGitName},
      {"origin", std::string("feat/x\0:main", 12), ErrUnsafeGitName},
      {std::string("origin\0x", 8), "feat/x", harness::ErrNulInInput},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(PushBranch(ctx_, project_.string(), c.remote, c.branch), IsError(c.sentinel))
        << c.remote << " " << c.branch;
  }
  EXPECT_EQ(PushBranch(ctx_, project_.string(), "", "Main").message(),
            "main 브랜치로의 직접 푸시는 정책상 금지됩니다. feat/* 브랜치를 사용하세요 (AGENTS.md "
            "규칙): 타깃 브랜치: Main");
  EXPECT_EQ(RemoteRefs(bare), "") << "nothing reached the remote";
  // Had git taken either remote as an option, its touch command could have created this file.
  EXPECT_FALSE(fs::exists(pwned));

  // A name that git would otherwise match against refs/heads/main lands under its own name.
  ASSERT_THAT(PushBranch(ctx_, project_.string(), "origin", "heads/main"), IsOk());
  EXPECT_EQ(RemoteRefs(bare), "refs/heads/heads/main");
}

TEST_F(GitRepositoryTest, ARejectedPushReportsGitsExplanation) {
  CommittedRepo("feat/x");
  // The project has no remote called origin, so the name checks pass and git itself fails with
  // 128. The error text holds the full argument list, which also fixes the refspec.
  core::Error err = PushBranch(ctx_, project_.string(), "", "feat/x");
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(),
              StartsWith("git push -u --end-of-options origin "
                         "refs/heads/feat/x:refs/heads/feat/x 실패: exit status 128 ("));
  EXPECT_THAT(err.message(), HasSubstr("origin"));
}

TEST_F(GitRepositoryTest, GitRunsWithoutPromptsAndRefusesNul) {
  CommittedRepo();
  // An alias that prints git's own environment shows what every call runs with.
  const std::string env =
      runGitCmd(ctx_, project_.string(), {"-c", "alias.env=!env", "env"}).value_or("");
  EXPECT_THAT(env, HasSubstr("GIT_TERMINAL_PROMPT=0"));
  // The newline closes the expected value: the ceiling is exactly the project's parent and nothing
  // longer.
  EXPECT_THAT(env,
              HasSubstr("GIT_CEILING_DIRECTORIES=" + test_support::TestHome().string() + "\n"));
  EXPECT_THAT(runGitCmd(ctx_, project_.string(), {"log", std::string("-1\0", 3)}).error(),
              IsError(harness::ErrNulInInput));
  // Trimming leaves a NUL between two letters alone, so it reaches the arguments of git commit and
  // is refused there.
  EXPECT_THAT(StageAndCommit(ctx_, project_.string(), std::string("a\0b", 3)),
              IsError(harness::ErrNulInInput));
}

TEST_F(GitRepositoryTest, ACanceledContextStopsGit) {
  auto [ctx, cancel] = core::WithCancel(ctx_);
  // Canceling comes first, so this covers a context that is already done, not a git stopped
  // midway.
  cancel();
  EXPECT_FALSE(runGitCmd(ctx, project_.string(), {"init"}).has_value());
  EXPECT_FALSE(fs::exists(project_ / ".git"));
}

}  // namespace
}  // namespace tavelund::git
