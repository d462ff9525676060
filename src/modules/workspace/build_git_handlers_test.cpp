// The build and git operations as the interface calls them: through the kernel, payloads read
// strictly, results and errors as the interface receives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "builder/errors.h"
#include "core/files.h"
#include "git/errors.h"
#include "kernel/errors.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "support/error_matchers.h"
#include "support/git_identity.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class BuildGitOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UseTestGitIdentity();
    // The last argument fills a new project's folder. It writes the project name as the page, so
    // "분수" gives 15 bytes: 4 for the opening tag, 6 for two Korean letters in UTF-8 and 5 for the
    // closing tag. The artifact test counts on that size.
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json",
        test_support::TestHome() / "TavelundProjects",
        [](const std::string& dir, const std::string&, const std::string& name,
           const std::string&) {
          return core::WriteWholeFile(fs::path(dir) / "index.html", "<h1>" + name + "</h1>");
        });
    // A fatal failure in SetUp makes the test body be skipped, so no test runs against a kernel
    // without the module or the project.
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry)));
    ASSERT_FALSE(
        Call("createProject", R"({"name":"분수","slug":"bunsu","template":"web-static"})").error);
  }
  // The default payload names neither slug nor root, which is what OperationsNeedAProject relies
  // on.
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}") {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }
  // Has to agree with the projects folder given to the registry and the slug used in SetUp.
  const fs::path project_ = test_support::TestHome() / "TavelundProjects" / "bunsu";
  kernel::ModuleRegistry kernel_;
};

TEST_F(BuildGitOperationsTest, DetectAndBuildAndListTheOutput) {
  const fs::path empty = test_support::TestHome() / "empty";
  ASSERT_FALSE(core::MakeDirs(empty));
  // Nothing to build is an answer with an empty command, not an error. The path goes into the JSON
  // unescaped, so it must hold no quotes or backslashes.
  EXPECT_EQ(Call("detectBuild", R"({"root":")" + empty.string() + R"("})").value,
            R"({"command":""})");
  EXPECT_THAT(Call("detectBuild", R"({"slug":"bunsu"})").value,
              StartsWith(R"({"command":"node -e \")"));
  // Has to come before the build below, while there is still no dist folder.
  EXPECT_THAT(Call("getArtifacts", R"({"slug":"bunsu"})").error,
              IsError(builder::ErrNoBuildOutput));

  // Without a command in the payload the suggested one runs, here the one starting with node, so
  // Node must be on the path.
  auto built = Call("runBuild", R"({"slug":"bunsu"})");
  ASSERT_FALSE(built.error) << built.error.message();
  EXPECT_THAT(built.value, HasSubstr(R"("success":true)"));
  EXPECT_THAT(built.value, HasSubstr(R"("files":["index.html"])"));
  // The build carries the page over unchanged: one file, and the same 15 bytes the template wrote.
  EXPECT_EQ(Call("getArtifacts", R"({"slug":"bunsu"})").value,
            R"({"distPath":")" + (project_ / "dist").string() +
                R"(","totalBytes":15,"fileCount":1,"files":["index.html"]})");
  // The key is "command". An unknown key is refused, where ignoring it would run the suggested
  // command in place of the one the caller meant.
  EXPECT_THAT(Call("runBuild", R"({"slug":"bunsu","cmd":"x"})").error,
              IsError(kernel::ErrInvalidPayload));
}

TEST_F(BuildGitOperationsTest, AFailedBuildAnswersItsOutputBesideTheError) {
  // cat fails with status 1 on the missing file. Its own words are compared below, so the test
  // expects English system messages.
  auto failed = Call("runBuild", R"({"slug":"bunsu","command":"cat 없는파일.txt"})");
  EXPECT_EQ(failed.error.message(), "exit status 1");
  EXPECT_THAT(
      failed.value,
      HasSubstr(R"("success":false,"output":"cat: 없는파일.txt: No such file or directory\n")"));
  EXPECT_THAT(failed.value, HasSubstr(R"("errorMessage":"exit status 1","failure":{"code":"build-failed",)"));
  // The message is just the exit status, yet the error still matches ErrBuildFailed, so callers
  // should test the error's kind and not its text.
  EXPECT_THAT(failed.error, IsError(builder::ErrBuildFailed));

  auto refused = Call("runBuild", R"({"slug":"bunsu","command":"rm -rf /"})");
  EXPECT_THAT(refused.error, IsError(builder::ErrBuildRefused));
  // A refused command also answers a result, unlike the case below where there is nothing to run.
  EXPECT_THAT(refused.value, HasSubstr(R"("success":false)"));

  const fs::path empty = test_support::TestHome() / "empty";
  ASSERT_FALSE(core::MakeDirs(empty));
  // An empty slug counts as not given, so the root decides. The folder offers no command to
  // suggest, and the missing result is written as null.
  auto nothing = Call("runBuild", R"({"slug":"","root":")" + empty.string() + R"("})");
  EXPECT_EQ(nothing.value, "null");
  EXPECT_EQ(nothing.error.message(), "추천할 수 있는 빌드 명령이 없습니다");
}

TEST_F(BuildGitOperationsTest, StatusCommitAndPushOfAProject) {
  auto status = Call("gitStatus", R"({"slug":"bunsu"})");
  ASSERT_FALSE(status.error) << status.error.message();
  // Creating the project sets up the repository and its branch but commits nothing. An empty file
  // list appears as null here, not as [].
  EXPECT_EQ(status.value,
            R"({"currentBranch":"feat/initial-app","clean":false,"modifiedFiles":null,)"
            R"("untrackedFiles":["index.html"],"aheadCount":0,"behindCount":0})");
  EXPECT_EQ(Call("gitCommit", R"({"slug":"bunsu","message":"첫 수업"})").value, R"({"ok":true})");
  // The page was untracked before, so a clean status shows that the commit also stages new files.
  EXPECT_THAT(Call("gitStatus", R"({"slug":"bunsu"})").value, HasSubstr(R"("clean":true)"));
  auto again = Call("gitCommit", R"({"slug":"bunsu","message":"again"})");
  EXPECT_THAT(again.error, IsError(git::ErrNothingToCommit));
  EXPECT_THAT(again.value, StartsWith(R"({"ok":false,"code":"nothing-to-commit","gitOutput":")"));
  EXPECT_THAT(again.value, HasSubstr("nothing to commit"));
  EXPECT_TRUE(fs::exists(project_ / ".git" / "hooks" / "pre-commit")) << "made with the hooks";

  // The branch in the payload decides, although the project is on feat/initial-app. A refused push
  // answers empty text, where a refused commit answers JSON with a code.
  auto main_push = Call("gitPush", R"({"slug":"bunsu","branch":"main"})");
  EXPECT_THAT(main_push.error, IsError(git::ErrMainBranchPush));
  EXPECT_EQ(main_push.value, "");
  // Git would read a remote that starts with dashes as an option, so it is refused as a name.
  EXPECT_THAT(Call("gitPush", R"({"slug":"bunsu","remote":"--upload-pack=touch x"})").error,
              IsError(git::ErrUnsafeGitName));

  const fs::path bare = test_support::TestHome() / "remote.git";
  ASSERT_FALSE(core::MakeDirs(bare));
  // The bare repository must exist before the push, and cwd makes git create it in that folder.
  ASSERT_FALSE(
      Call("runTerminal", R"({"command":"git init -q --bare","cwd":")" + bare.string() + R"("})")
          .error);
  // With no branch given, the current one is pushed, which the ref file below confirms.
  EXPECT_EQ(Call("gitPush", R"({"slug":"bunsu","remote":")" + bare.string() + R"("})").value,
            R"({"ok":true})");
  EXPECT_TRUE(fs::exists(bare / "refs/heads/feat/initial-app"));
}

TEST_F(BuildGitOperationsTest, TheFirstCommitWithoutAnIdentityAsksForOne) {
  // Every source of an identity has to go, or git would find a name and the commit would pass.
  // This comes after SetUp, which puts the test identity in place.
  for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME", "GIT_AUTHOR_EMAIL",
                           "GIT_COMMITTER_EMAIL", "GIT_CONFIG_GLOBAL", "EMAIL"}) {
    ::unsetenv(name);
  }
  ::setenv("XDG_CONFIG_HOME", (test_support::TestHome() / ".config").c_str(), 1);
  // The key is present just while the identity is missing; after gitSetIdentity the status leaves
  // it out.
  EXPECT_THAT(Call("gitStatus", R"({"slug":"bunsu"})").value, HasSubstr(R"("identityMissing":true)"));
  auto asked = Call("gitCommit", R"({"slug":"bunsu","message":"첫 수업"})");
  EXPECT_THAT(asked.error, IsError(git::ErrIdentityMissing));
  EXPECT_EQ(asked.value, R"({"ok":false,"code":"identity"})");

  // The name is the same as in the accepted call below, so it is the address without "@" that is
  // refused.
  EXPECT_THAT(Call("gitSetIdentity", R"({"slug":"bunsu","name":"김선생","email":"kim"})").error,
              IsError(git::ErrInvalidIdentity));
  EXPECT_EQ(Call("gitSetIdentity", R"({"slug":"bunsu","name":"김선생","email":"kim@school.kr"})").value,
            R"({"ok":true})");
  EXPECT_THAT(Call("gitStatus", R"({"slug":"bunsu"})").value, ::testing::Not(HasSubstr("identityMissing")));
  EXPECT_EQ(Call("gitCommit", R"({"slug":"bunsu","message":"첫 수업"})").value, R"({"ok":true})");
  // The identity took effect for this project without being written to the user's global git file.
  EXPECT_FALSE(fs::exists(test_support::TestHome() / ".gitconfig"));
}

TEST_F(BuildGitOperationsTest, AHookRefusalAnswersItsCodeAndTheHooksWordsMasked) {
  const std::string key = "sk-proj-" + std::string(24, 'Z');
  // The commit stages this new file, so the hook sees the key and refuses.
  ASSERT_FALSE(core::WriteWholeFile(project_ / "app.js", "const k = '" + key + "';\n"));
  auto refused = Call("gitCommit", R"({"slug":"bunsu","message":"키"})");
  EXPECT_THAT(refused.error, IsError(git::ErrCommitHookRefused));
  EXPECT_THAT(refused.error.message(), HasSubstr("(파일: app.js)"));
  EXPECT_THAT(refused.value,
              StartsWith(R"({"ok":false,"code":"hook-refused","gitOutput":"$ git commit -m 키\n)"));
  EXPECT_THAT(refused.value, HasSubstr("[Editor Harness] ERROR"));
  // Checked against the whole answer: the hook's output is passed on, but the key in it is not.
  EXPECT_THAT(refused.value, ::testing::Not(HasSubstr(key)));
}

TEST_F(BuildGitOperationsTest, FreshnessSaysWhyTheNextDeployBuilds) {
  EXPECT_THAT(Call("buildFreshness", R"({"slug":"bunsu"})").value,
              StartsWith(R"({"needsBuild":true,"reason":"no-output",)"));
  ASSERT_FALSE(Call("runBuild", R"({"slug":"bunsu"})").error);
  // After a build with no later edit, reason and message are empty but still present.
  EXPECT_EQ(Call("buildFreshness", R"({"slug":"bunsu"})").value,
            R"({"needsBuild":false,"reason":"","message":""})");
}

TEST_F(BuildGitOperationsTest, OperationsNeedAProject) {
  for (std::string_view op :
       {"detectBuild", "runBuild", "getArtifacts", "gitStatus", "gitCommit", "gitPush",
        "gitSetIdentity", "buildFreshness"}) {
    // An empty object is a valid payload; the error comes from looking up the project. gitCommit
    // gives the same one without a message, so the project is checked first.
    EXPECT_EQ(Call(op).error.message(), "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다") << op;
    EXPECT_THAT(Call(op, R"({"slug":"nope"})").error.message(),
                HasSubstr("프로젝트를 찾을 수 없습니다"))
        << op;
  }
}

}  // namespace
}  // namespace tavelund::modules::workspace
