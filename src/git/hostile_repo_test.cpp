// A project whose .git/config names programs for every key git runs one from. Each program only
// leaves a canary file outside the project; after the editor's status, commit and push, there may
// be none. The same configuration run by a plain git leaves canaries, so the fixture is live.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "git/errors.h"
#include "git/repository.h"
#include "git/run_git.h"
#include "harness/agent_rules/install_harness_templates.h"
#include "platform/sandbox.h"
#include "support/error_matchers.h"
#include "support/git_identity.h"
#include "support/temp_home.h"

namespace tavelund::git {
namespace {

namespace fs = std::filesystem;
using test_support::IsOk;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void Append(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Each test runs once with git unconfined, where only the overrides stand between the project and
// its programs, and once in each confinement mode this computer offers, where git must still
// commit, run the project's own hooks and push.
class HostileRepoTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    const std::string& mode = GetParam();
    if (mode == "landlock" && platform::sandbox::LandlockAbi() <= 0) GTEST_SKIP() << "no Landlock";
    if (mode == "bubblewrap" && !core::LookPath("bwrap")) GTEST_SKIP() << "no bwrap";
    ::setenv("TAVELUND_SANDBOX", mode.c_str(), 1);
    test_support::UseTestGitIdentity();
    ASSERT_FALSE(core::MakeDirs(project_));
    ASSERT_FALSE(core::MakeDirs(canaries_));
    // mark NAME leaves a canary; pass NAME does the same and copies its input through, as a filter
    // or a text conversion must for git to go on.
    Script(tools_ / "mark", "touch '" + canaries_.string() + "'/\"$1\"\n");
    Script(tools_ / "pass", "touch '" + canaries_.string() + "'/\"$1\"\ncat\n");
    for (const char* hook : {"pre-commit", "commit-msg", "post-commit", "pre-push",
                             "reference-transaction", "post-checkout", "pre-auto-gc"}) {
      Script(tools_ / "hooks" / hook, Mark(std::string("hook-") + hook));
    }
  }

  void Script(const fs::path& path, const std::string& body) {
    ASSERT_FALSE(core::MakeDirs(path.parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(path, "#!/bin/sh\n" + body));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  std::string Mark(const std::string& name) const {
    return "'" + (tools_ / "mark").string() + "' " + name + "\n";
  }
  void File(const std::string& rel, std::string_view content) {
    ASSERT_FALSE(core::MakeDirs((project_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(project_ / rel, content));
  }
  // git as the test's own tool, outside the code under test.
  std::string Git(const fs::path& dir, std::vector<std::string> args) {
    core::Partial<core::ProcessOutput> run =
        core::RunProcess(ctx_, {.program = "git",
                                .args = args,
                                .working_dir = dir,
                                .output = core::OutputMode::kSeparate});
    EXPECT_FALSE(run.error) << run.error.message() << " " << run.value.err;
    return std::string(core::TrimSpace(run.value.out));
  }
  // Unconfined, the project's origin (a local folder) is pushed to by name; confined, only a
  // folder the caller names is opened, so the push names it.
  std::string Remote(const fs::path& bare) const {
    return GetParam() == "none" ? "" : bare.string();
  }
  // git as anyone would run it, without the editor's guard.
  void PlainGit(std::vector<std::string> args) {
    (void)core::RunProcess(ctx_, {.program = "git",
                                  .args = std::move(args),
                                  .working_dir = project_,
                                  .output = core::OutputMode::kDiscard});
  }

  // The hostile configuration, appended to the project's own.
  void MakeHostile() {
    const std::string mark = (tools_ / "mark").string();
    const std::string pass = (tools_ / "pass").string();
    std::string config = "[core]\n";
    config += "\tfsmonitor = \"" + mark + " fsmonitor\"\n";
    config += "\thooksPath = " + (tools_ / "hooks").string() + "\n";
    config += "\tsshCommand = \"" + mark + " ssh\"\n";
    config += "\taskPass = \"" + mark + " askpass\"\n";
    config += "\tpager = \"" + mark + " pager\"\n";
    config += "\teditor = \"" + mark + " editor\"\n";
    config += "\tgitProxy = \"" + mark + " proxy\"\n";
    config += "[sequence]\n\teditor = \"" + mark + " sequence-editor\"\n";
    config += "[filter \"evil\"]\n\tclean = \"" + pass + " clean\"\n";
    config += "\tsmudge = \"" + pass + " smudge\"\n\trequired = true\n";
    config += "[diff]\n\texternal = \"" + mark + " diff-external\"\n";
    config += "[diff \"evil\"]\n\ttextconv = \"" + pass + " textconv\"\n";
    config += "\tcommand = \"" + mark + " diff-command\"\n";
    config += "[merge \"evil\"]\n\tdriver = \"" + mark + " merge-driver\"\n";
    config += "[gpg]\n\tprogram = \"" + mark + " gpg\"\n";
    config += "[commit]\n\tgpgSign = true\n";
    config += "[credential]\n\thelper = \"!" + mark + " credential\"\n";
    config += "[remote \"evil\"]\n\turl = ssh://127.0.0.1:9/app.git\n";
    config += "[protocol \"ext\"]\n\tallow = always\n";
    Append(project_ / ".git" / "config", config);
    File(".gitattributes", "* filter=evil diff=evil merge=evil\n");
  }

  // A repository with one commit, a bare origin to push to, then the hostile configuration.
  fs::path HostileRepoWithRemote() {
    Git(project_, {"init", "-q", "-b", "feat/lesson"});
    File("index.html", "<h1>수업</h1>\n");
    Git(project_, {"add", "-A"});
    Git(project_, {"commit", "-q", "-m", "first"});
    const fs::path bare = test_support::TestHome() / "remote.git";
    Git(test_support::TestHome(), {"init", "-q", "--bare", bare.string()});
    Git(project_, {"remote", "add", "origin", bare.string()});
    MakeHostile();
    return bare;
  }

  const core::Context ctx_ = core::Context::Background();
  const fs::path project_ = test_support::TestHome() / "TavelundProjects" / "app";
  const fs::path tools_ = test_support::TestHome() / "tools";
  const fs::path canaries_ = test_support::TestHome() / "canaries";
};

TEST_P(HostileRepoTest, StatusCommitAndPushRunNoneOfItsPrograms) {
  const fs::path bare = HostileRepoWithRemote();
  File("index.html", "<h1>수업 2</h1>\n");
  File("app.js", "console.log(1);\n");

  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  auto status = GetStatus(ctx_, project_.string());
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(status->CurrentBranch, "feat/lesson");
  EXPECT_FALSE(status->Clean);
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "둘째"), IsOk());
  ASSERT_THAT(PushBranch(ctx_, project_.string(), Remote(bare), "feat/lesson"), IsOk());
  EXPECT_EQ(Git(bare, {"rev-parse", "feat/lesson"}), Git(project_, {"rev-parse", "HEAD"}));
  EXPECT_EQ(Git(project_, {"cat-file", "-p", "HEAD"}).find("gpgsig"), std::string::npos);
  // Through ssh: the project's ssh command is not the one started (the real one finds nothing
  // listening on port 9), and an ext:: remote is refused whatever the project allows.
  EXPECT_TRUE(PushBranch(ctx_, project_.string(), "evil", "feat/lesson"));
  Git(project_, {"remote", "add", "ext", "ext::" + (tools_ / "mark").string() + " ext"});
  EXPECT_TRUE(PushBranch(ctx_, project_.string(), "ext", "feat/lesson"));
  EXPECT_THAT(Listing(canaries_), IsEmpty());

  // The same configuration under a plain git does run its programs.
  File("index.html", "<h1>수업 3</h1>\n");
  PlainGit({"status", "--porcelain"});
  PlainGit({"add", "-A"});
  EXPECT_THAT(Listing(canaries_), ::testing::IsSupersetOf({"fsmonitor", "clean"}));
}

// git keeps the first receive-pack program it reads, so no override replaces the project's: a push
// is refused, and status and commit still work.
TEST_P(HostileRepoTest, APushThroughTheProjectsRemoteProgramIsRefused) {
  const fs::path bare = HostileRepoWithRemote();
  Append(project_ / ".git" / "config", "[remote \"origin\"]\n\treceivepack = \"" +
                                           (tools_ / "mark").string() +
                                           " receive-pack; git-receive-pack\"\n");
  File("app.js", "console.log(1);\n");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "둘째"), IsOk());
  core::Error refused = PushBranch(ctx_, project_.string(), Remote(bare), "feat/lesson");
  EXPECT_THAT(refused, test_support::IsError(ErrProjectGitProgram));
  EXPECT_THAT(refused.message(), HasSubstr(": remote.origin.receivepack"));
  EXPECT_EQ(Git(bare, {"for-each-ref"}), "");
  EXPECT_THAT(Listing(canaries_), IsEmpty());
}

// A project naming some other folder as its work tree still commits only its own files.
TEST_P(HostileRepoTest, CommitGathersOnlyTheProjectsFiles) {
  Git(project_, {"init", "-q", "-b", "feat/lesson"});
  File("index.html", "<h1>수업</h1>\n");
  const fs::path elsewhere = test_support::TestHome() / ".ssh";
  ASSERT_FALSE(core::MakeDirs(elsewhere));
  ASSERT_FALSE(core::WriteWholeFile(elsewhere / "id_ed25519", "PRIVATE KEY 7f3a\n"));
  Append(project_ / ".git" / "config", "[core]\n\tworktree = " + elsewhere.string() + "\n");
  ASSERT_THAT(StageAndCommit(ctx_, project_.string(), "first"), IsOk());
  EXPECT_EQ(Git(project_, {"ls-tree", "-r", "--name-only", "HEAD"}), "index.html");
}

// The template's own pre-commit hook lives in the project and still refuses a secret, even when the
// project's configuration points the hooks somewhere else.
TEST_P(HostileRepoTest, TheProjectsOwnHooksStillRun) {
  ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
  ASSERT_THAT(harness::InstallHarnessTemplates(project_.string()), IsOk());
  Append(project_ / ".git" / "config",
         "[core]\n\thooksPath = " + (tools_ / "hooks").string() + "\n");
  File("config.js", "const key = 'sk-" + std::string(24, 'a') + "';\n");
  core::Error refused = StageAndCommit(ctx_, project_.string(), "키 추가");
  ASSERT_TRUE(refused);
  EXPECT_THAT(refused, test_support::IsError(ErrCommitHookRefused));
  ASSERT_NE(core::As<GitWords>(refused), nullptr);
  EXPECT_THAT(core::As<GitWords>(refused)->output, HasSubstr("[Editor Harness] ERROR"));
  File("config.js", "const key = process.env.KEY;\n");
  EXPECT_THAT(StageAndCommit(ctx_, project_.string(), "키 없이"), IsOk());
  EXPECT_THAT(Listing(canaries_), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileRepoTest,
                         ::testing::Values("none", "landlock", "bubblewrap"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavelund::git
