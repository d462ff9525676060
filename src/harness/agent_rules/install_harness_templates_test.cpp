/*
 * Runs the installer on small project folders below the test home and checks what is on disk
 * afterwards. The projects differ in what stands there beforehand: nothing, existing rules and
 * hooks, a file or a link in place of a folder, or no project at all. Expected contents come from
 * AgentRulesText and HookText, so a change to the packed texts needs no change in those
 * comparisons. An Error converts to true when it holds a failure, so EXPECT_FALSE around the
 * installer means success.
 */
#include "harness/agent_rules/install_harness_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::harness {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Drops the file type bits and keeps the permission bits with setuid, setgid and sticky. When stat
// fails, the zeroed struct makes the result 0 and the test is marked failed.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(InstallHarnessTemplatesTest, PackedTextsAreTheRulesAndTwoShellHooks) {
  auto rules = AgentRulesText();
  ASSERT_TRUE(rules.has_value());
  EXPECT_THAT(std::string(*rules), StartsWith("# AGENTS.md — 타벨룬드 에디터 프로젝트 보안 및 작업 규칙\n"));
  for (std::string_view name : {"pre-commit", "pre-push"}) {
    auto hook = HookText(name);
    ASSERT_TRUE(hook.has_value()) << name;
    EXPECT_THAT(std::string(*hook), StartsWith("#!/bin/sh\n"));
  }
  // A name with no packed file must give an error, not an empty text.
  EXPECT_FALSE(HookText("post-merge").has_value());
}

TEST(InstallHarnessTemplatesTest, WritesRulesButNoHooksWithoutGitFolder) {
  const fs::path project = test_support::TestHome() / "proj";
  fs::create_directories(project);

  EXPECT_FALSE(InstallHarnessTemplates(project.string()));

  EXPECT_EQ(ReadAll(project / "AGENTS.md"), std::string(*AgentRulesText()));
  // Only the execute bits are compared, so the result does not depend on the umask of the test
  // run.
  EXPECT_EQ(ModeOf(project / "AGENTS.md") & 0111, 0u);
  // A missing .git/hooks ends the install early with success; the installer must not create the
  // folder itself.
  EXPECT_FALSE(fs::exists(project / ".git"));
}

TEST(InstallHarnessTemplatesTest, KeepsExistingRulesAndReplacesHooks) {
  const fs::path project = test_support::TestHome() / "proj";
  WriteText(project / "AGENTS.md", "우리 반 규칙\n");
  // A stale hook that is not even executable: git would skip it, so the mode must be set anew.
  WriteText(project / ".git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
  ::chmod((project / ".git/hooks/pre-commit").c_str(), 0644);
  // Not one of the two installed names, so it must come through untouched.
  WriteText(project / ".git/hooks/post-merge", "keep me");

  EXPECT_FALSE(InstallHarnessTemplates(project.string()));

  EXPECT_EQ(ReadAll(project / "AGENTS.md"), "우리 반 규칙\n");
  for (std::string_view name : {"pre-commit", "pre-push"}) {
    const fs::path hook = project / ".git/hooks" / name;
    EXPECT_EQ(ReadAll(hook), std::string(*HookText(name))) << name;
    // The installer sets the mode with fchmod after writing, which the umask does not filter, so
    // the exact value can be expected.
    EXPECT_EQ(ModeOf(hook), 0755u) << name;
  }
  EXPECT_EQ(ReadAll(project / ".git/hooks/post-merge"), "keep me");
}

// Opening the path with O_DIRECTORY fails on a plain file, which the installer treats like a
// project without git: the rules are written and the call succeeds.
TEST(InstallHarnessTemplatesTest, GitHooksPathThatIsAFileGetsNoHooks) {
  const fs::path project = test_support::TestHome() / "proj";
  WriteText(project / ".git/hooks", "not a folder");

  EXPECT_FALSE(InstallHarnessTemplates(project.string()));

  EXPECT_EQ(ReadAll(project / ".git/hooks"), "not a folder");
  EXPECT_TRUE(fs::exists(project / "AGENTS.md"));
}

TEST(InstallHarnessTemplatesTest, LinksInACopiedProjectCarryNothingOutOfIt) {
  const fs::path project = test_support::TestHome() / "proj";
  const fs::path outside = test_support::TestHome() / "outside";
  fs::create_directories(project / ".git");
  fs::create_directories(outside);
  ASSERT_EQ(::symlink((outside / "AGENTS.md").c_str(), (project / "AGENTS.md").c_str()), 0);
  // This link leads to a real folder, so following it would drop both hooks there; the AGENTS.md
  // link would create the rules file there.
  ASSERT_EQ(::symlink(outside.c_str(), (project / ".git/hooks").c_str()), 0);

  EXPECT_FALSE(InstallHarnessTemplates(project.string())) << "a dangling link counts as an existing file";

  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(InstallHarnessTemplatesTest, MissingProjectFolderIsReported) {
  const fs::path project = test_support::TestHome() / "missing";

  const core::Error err = InstallHarnessTemplates(project.string());

  EXPECT_THAT(err.message(), StartsWith("AGENTS.md 생성 실패: open "));
  EXPECT_THAT(err.message(), HasSubstr("no such file or directory"));
  // A mistyped path must not bring a new project folder into being.
  EXPECT_FALSE(fs::exists(project));
}

}  // namespace
}  // namespace tavelund::harness
