// The installed hooks in a real git repository: commits adding secrets are refused, others pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/subprocess.h"
#include "harness/agent_rules/install_harness_templates.h"
#include "support/temp_home.h"

namespace tavelund::harness {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Built from parts so this source does not itself look like it holds a key.
const std::string kAwsKey = std::string("AKIA") + "IOSFODNN7EXAMPLE";
// The keys and the number are made up, but they have the shapes the hook must catch; each case
// below puts one of them in a staged line.
const std::string kAiKey = std::string("sk-") + "proj_abcdefghij0123456789";
const std::string kResidentNumber = std::string("900101") + "-1234567";

// Each test starts from a new repository with the hooks installed and one commit already in it.
// The tests then drive git as a user would and judge the hooks by exit code, printed text and
// history.
class GitHooksTest : public ::testing::Test {
 protected:
  // The order matters: the installer writes hooks only when .git/hooks is already a folder, so git
  // init comes first. It also reports success when that folder is missing, which is why the folder
  // is asserted before the install.
  void SetUp() override {
    repo_ = test_support::TestHome() / "repo";
    fs::create_directories(repo_);
    ASSERT_EQ(Git({"init", "-q"}).value.exit_code, 0);
    ASSERT_TRUE(fs::is_directory(repo_ / ".git/hooks"));
    ASSERT_FALSE(InstallHarnessTemplates(repo_.string()));
    Write("README.md", "# 시작\n");
    // AGENTS.md is staged along with the README, so the first commit also proves that the
    // installed rules text passes the hook.
    ASSERT_EQ(Git({"add", "-A"}).value.exit_code, 0);
    ASSERT_EQ(Commit("first").value.exit_code, 0);
  }

  // The -c settings must stand before the subcommand. They supply the identity a commit needs,
  // because HOME points at the test home and the system configuration is switched off.
  core::Partial<core::ProcessOutput> Git(std::vector<std::string> args) {
    std::vector<std::string> full = {"-c", "user.name=t", "-c", "user.email=t@example.com",
                                     "-c", "commit.gpgsign=false"};
    full.insert(full.end(), args.begin(), args.end());
    return core::RunProcess(core::Context::Background(),
                            core::Command{.program = "git",
                                          .args = std::move(full),
                                          .working_dir = repo_,
                                          .extra_env = {"HOME=" + test_support::TestHome().string(),
                                                        "GIT_CONFIG_NOSYSTEM=1"}});
  }

  // Runs without --no-verify, so the pre-commit hook decides the exit code.
  core::Partial<core::ProcessOutput> Commit(const std::string& message) {
    return Git({"commit", "-q", "-m", message});
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(repo_ / name, std::ios::binary) << text;
  }

  fs::path repo_;
};

TEST_F(GitHooksTest, HooksAreInstalledExecutable) {
  for (const char* name : {"pre-commit", "pre-push"}) {
    // Git skips a hook file that is not executable, so a missing owner bit would let commits
    // through unchecked.
    const auto perms = fs::status(repo_ / ".git/hooks" / name).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << name;
  }
}

TEST_F(GitHooksTest, CommitAddingASecretIsRefusedWithoutEchoingIt) {
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"aws", "const key = \"" + kAwsKey + "\";\n"},
      {"ai", "OPENAI=" + kAiKey + "\n"},
      {"resident", "주민번호: " + kResidentNumber + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("config.js", "// settings\n" + c.line);
    ASSERT_EQ(Git({"add", "config.js"}).value.exit_code, 0);

    auto result = Commit("add " + c.name);

    EXPECT_EQ(result.value.exit_code, 1);
    EXPECT_THAT(result.value.combined,
                HasSubstr("[Editor Harness] Checking staged changes for secrets and PII...\n"
                          "[Editor Harness] ERROR: Sensitive data or API key detected in commit "
                          "diff!\n"));
    // Takes the last eight bytes before the line feed, which cover the tail of the secret: for the
    // "ai" case that is "23456789". Finding them in the output would mean the hook printed the
    // secret.
    EXPECT_THAT(result.value.combined, Not(HasSubstr(c.line.substr(c.line.size() - 9, 8))));
    // Still one commit, the one from SetUp, so the refusal left the history alone.
    EXPECT_EQ(Git({"rev-list", "--count", "HEAD"}).value.combined, "1\n");
    // A refused commit leaves its change staged; without the reset it would still be in the index
    // when the next case starts.
    ASSERT_EQ(Git({"reset", "-q"}).value.exit_code, 0);
  }
}

TEST_F(GitHooksTest, RefusalListsAtMostFiveLines) {
  std::string text;
  // Eight lines, key0 to key7, each hold a key. With a limit of five, key4 is the last one listed
  // and key5 the first left out.
  for (int i = 0; i < 8; ++i) text += "key" + std::to_string(i) + " = " + kAwsKey + "\n";
  Write("keys.txt", text);
  ASSERT_EQ(Git({"add", "keys.txt"}).value.exit_code, 0);

  auto result = Commit("keys");

  EXPECT_EQ(result.value.exit_code, 1);
  EXPECT_THAT(result.value.combined, HasSubstr("key4 = AKIA****"));
  EXPECT_THAT(result.value.combined, Not(HasSubstr("key5")));
}

TEST_F(GitHooksTest, CleanCommitAndRemovalOfASecretPass) {
  // "sk-short" begins like a key but is too short to count as one, so the prefix alone must not
  // refuse a commit.
  Write("index.html", "<h1>안녕하세요</h1>\n<p>전화 없음, 키 없음: sk-short</p>\n");
  ASSERT_EQ(Git({"add", "index.html"}).value.exit_code, 0);
  auto clean = Commit("clean");
  EXPECT_EQ(clean.value.exit_code, 0) << clean.value.combined;
  EXPECT_THAT(clean.value.combined,
              HasSubstr("[Editor Harness] Pre-commit security checks passed.\n"));

  // A key that slipped in earlier (with the hook bypassed) must be removable through the hook.
  Write("leak.txt", kAwsKey + "\n");
  ASSERT_EQ(Git({"add", "leak.txt"}).value.exit_code, 0);
  ASSERT_EQ(Git({"commit", "-q", "--no-verify", "-m", "leak"}).value.exit_code, 0);
  // The staged diff now shows the key on a removed line, so the hook may object only to added
  // ones.
  ASSERT_EQ(Git({"rm", "-q", "leak.txt"}).value.exit_code, 0);
  auto removal = Commit("remove leak");
  EXPECT_EQ(removal.value.exit_code, 0) << removal.value.combined;
}

// Runs the script through sh from the repository root, so the test needs no remote and does not
// depend on the execute bit.
TEST_F(GitHooksTest, PrePushHookAnnouncesItselfAndPasses) {
  auto push = core::RunProcess(
      core::Context::Background(),
      core::Command{.program = "sh", .args = {".git/hooks/pre-push"}, .working_dir = repo_});
  EXPECT_EQ(push.value.exit_code, 0);
  EXPECT_EQ(push.value.combined,
            "[Editor Harness] Checking branch and safety gates before push...\n");
}

}  // namespace
}  // namespace tavelund::harness
