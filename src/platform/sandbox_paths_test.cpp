/*
 * Builds access plans against a test home folder and checks which paths they open and which stay
 * closed. Each test lays out folders, points PATH at them, asks for a plan or a toolchain list,
 * and puts PATH back before checking the result. PATH is shared by the whole process, and both the
 * cache and toolchain choices follow from it, so it must be set before the call.
 */
#include "platform/sandbox_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "core/paths.h"
#include "support/temp_home.h"

namespace tavelund::platform::sandbox {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// Whether a rule on some folder in `list` also covers `path`: the folder's components must all
// lead `path`. With /h/bin open, /h/bin/npm is covered, but /h/.ssh differs at the second name and
// is not. Only names are compared, so `path` need not exist.
bool Opens(const std::vector<fs::path>& list, const fs::path& path) {
  return std::any_of(list.begin(), list.end(), [&](const fs::path& open) {
    const auto [end, ignored] = std::mismatch(open.begin(), open.end(), path.begin(), path.end());
    return end == open.end();
  });
}

TEST(SandboxPathsTest, PlanOpensTheProjectTempAndCachesButNotHome) {
  // Plans hold resolved paths and Contains compares them exactly, so home must be canonical too.
  const fs::path home = fs::canonical(test_support::TestHome());
  const fs::path project = home / "TavelundProjects" / "quiz";
  const fs::path temp = home / "run-tmp";
  fs::create_directories(project);
  fs::create_directories(temp);
  // A stand-in npm on PATH: its cache is then made and opened.
  fs::create_directories(home / "bin");
  fs::copy_file("/bin/true", home / "bin" / "npm");
  const std::string old_path = core::GetEnv("PATH");
  ::setenv("PATH", (home.string() + "/bin:" + old_path).c_str(), 1);
  const AccessPlan plan = PlanAccess(Scope{.project_root = project}, temp);
  ::setenv("PATH", old_path.c_str(), 1);

  EXPECT_THAT(plan.writable, Contains(project));
  EXPECT_THAT(plan.writable, Contains(temp));
  EXPECT_THAT(plan.writable, Contains(home / ".npm"));
  EXPECT_TRUE(fs::is_directory(home / ".npm"));
  EXPECT_THAT(plan.readable, Contains(home / "bin"));  // the folder on PATH, not home
  for (const fs::path& closed : {home, home / ".ssh", home / "TavelundProjects" / "other"}) {
    EXPECT_FALSE(Opens(plan.writable, closed)) << closed;
    EXPECT_FALSE(Opens(plan.readable, closed)) << closed;
  }
  EXPECT_THAT(plan.unset_env, Contains("TAVELUND_DEVICE_TOKEN"));
  // The scope keeps the default purpose, kCommand; kEditorGit would leave this variable in place.
  EXPECT_THAT(plan.unset_env, Contains("SSH_AUTH_SOCK"));
  EXPECT_THAT(plan.extra_env, Contains("TMPDIR=" + temp.string()));
}

// The view of the computer is kept between runs; a tool installed since must still be seen.
TEST(SandboxPathsTest, AToolInstalledAfterARunIsSeenByTheNext) {
  const fs::path home = fs::canonical(test_support::TestHome());
  fs::create_directories(home / "bin");
  const std::string old_path = core::GetEnv("PATH");
  ::setenv("PATH", (home / "bin").c_str(), 1);  // nothing else: npm may be installed system-wide
  const fs::path project = home / "TavelundProjects" / "quiz";
  fs::create_directories(project);
  // Home doubles as the temporary folder and so is itself writable; the checks below therefore
  // look for the exact .npm entry, since Opens would find it covered both times.
  const std::vector<fs::path> before = PlanAccess(Scope{.project_root = project}, home).writable;
  // PATH's text stays the same; the copy changes the folder's modification time, which the kept
  // view is compared by.
  fs::copy_file("/bin/true", home / "bin" / "npm");
  const std::vector<fs::path> after = PlanAccess(Scope{.project_root = project}, home).writable;
  ::setenv("PATH", old_path.c_str(), 1);

  EXPECT_THAT(before, Not(Contains(home / ".npm")));
  EXPECT_THAT(after, Contains(home / ".npm"));
}

TEST(SandboxPathsTest, ToolchainsInHomeOpenTheirWholeInstallation) {
  const fs::path home = fs::canonical(test_support::TestHome());
  const fs::path node_bin = home / ".nvm" / "versions" / "node" / "v20" / "bin";
  fs::create_directories(node_bin);
  fs::create_directories(home / ".local" / "bin");
  fs::create_directories(home / ".local" / "share" / "keyrings");
  const std::string old_path = core::GetEnv("PATH");
  ::setenv("PATH", (node_bin.string() + ":" + home.string() + "/.local/bin:/usr/bin").c_str(), 1);
  const std::vector<fs::path> tools = HomeToolchains(home);
  ::setenv("PATH", old_path.c_str(), 1);

  // The PATH entry lies four levels below .nvm, a known toolchain root, so the root is opened in
  // its place. No root matches .local/bin, which is opened alone and leaves its sibling
  // .local/share closed.
  EXPECT_THAT(tools, Contains(home / ".nvm"));
  EXPECT_THAT(tools, Contains(home / ".local" / "bin"));
  EXPECT_FALSE(Opens(tools, home / ".local" / "share" / "keyrings"));
  EXPECT_THAT(tools, Not(Contains(home)));
}

}  // namespace
}  // namespace tavelund::platform::sandbox
