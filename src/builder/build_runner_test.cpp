/*
 * Drives builds end to end in a temporary project folder: the tests write source files, let
 * ExecuteBuild run real shell commands there, then compare the returned result, the error beside
 * it and what is left on disk. Most failures carry both a result and an error, so the tests check
 * the value first and dereference it afterwards. The package manager tests cover the choice of
 * install command and when an install comes before the build. Tests that rely on npm, or on pnpm
 * being absent, skip themselves where the machine does not fit.
 */
#include "builder/build_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "builder/errors.h"
#include "builder/package_manager.h"
#include "builder/shell_runner.h"
#include "core/subprocess.h"
#include "core/files.h"
#include "harness/refuse_nul.h"
#include "support/temp_home.h"
#include "support/error_matchers.h"

namespace tavelund::builder {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class BuildRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(core::MakeDirs(root_)); }
  void File(const std::string& rel, std::string_view content = "x") {
    // The parent folders come first because `rel` may be nested, as in "node_modules/x/index.js".
    // Writing an existing name again replaces its content, which the detection test relies on for
    // package.json.
    ASSERT_FALSE(core::MakeDirs((root_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(root_ / rel, content));
  }
  // Set while the fixture is constructed, so the path is ready when SetUp creates the folder.
  const fs::path root_ = test_support::TestHome() / "site";
};

TEST_F(BuildRunnerTest, StaticCopyCommandIsTheExactOneLiner) {
  EXPECT_EQ(kStaticCopyCommand.size(), 357u);
}

// Files pile up in one root from the weakest signal to the strongest, so each expectation also
// shows that the newer file wins over those already there.
TEST_F(BuildRunnerTest, DetectionPrecedence) {
  EXPECT_EQ(DetectBuildCommand(root_), "");
  File("index.html");
  EXPECT_EQ(DetectBuildCommand(root_), kStaticCopyCommand);
  File("package.json", R"({"scripts":{"dev":"vite"}})");
  EXPECT_EQ(DetectBuildCommand(root_), kStaticCopyCommand) << "no build script falls through";
  // The build entry itself is text here; the number under its neighbour "n" is enough to make
  // detection pass over this package.json.
  File("package.json", R"({"scripts":{"build":"vite build","n":1}})");
  EXPECT_EQ(DetectBuildCommand(root_), kStaticCopyCommand) << "a script that is not text falls through";
  File("package.json", R"({"name":"x","scripts":{"build":"vite build"}})");
  EXPECT_EQ(DetectBuildCommand(root_), "npm run build");
  File("go.mod", "module x\n");
  EXPECT_EQ(DetectBuildCommand(root_), "go build -o dist/app.exe .");
}

TEST_F(BuildRunnerTest, StaticCopyBuildCopiesTheProjectWithNode) {
  File("index.html", "<h1>안녕</h1>");
  File("css/style.css", "body{}");
  File(".env", "SECRET=1");
  File("node_modules/x/index.js");
  // The copy skips dist as a source and never clears it as a target, so this file survives the
  // build and is counted among the artifacts.
  File("dist/old.txt", "stale");
  auto build = ExecuteBuild(core::Context::Background(), root_, "");
  ASSERT_TRUE(build.value.has_value());
  ASSERT_FALSE(build.error) << build.error.message() << "\n" << build.value->Output;
  EXPECT_TRUE(build.value->Success);
  EXPECT_EQ(build.value->Command, kStaticCopyCommand);
  const ArtifactSummary& artifacts = *build.value->Artifacts;
  EXPECT_EQ(artifacts.DistPath, (root_ / "dist").string());
  // The folder css is walked before index.html, which gives lexical order. The absence of .env and
  // node_modules shows that the copy left them out.
  EXPECT_THAT(*artifacts.Files, ElementsAre("css/style.css", "index.html", "old.txt"));
  EXPECT_EQ(artifacts.FileCount, 3);
  // std::string::size counts bytes, not characters: 6 for the stylesheet, 15 for the page (each
  // Korean syllable takes 3 in UTF-8) and 5 for the old file, 26 in all.
  EXPECT_EQ(artifacts.TotalBytes, std::string("body{}<h1>안녕</h1>stale").size());
}

TEST_F(BuildRunnerTest, FailuresComeWithTheirResult) {
  // The command itself exits with 0, so the error comes from the artifact check that follows the
  // run. The output is still kept in the result.
  auto no_dist = ExecuteBuild(core::Context::Background(), root_, "echo built");
  ASSERT_TRUE(no_dist.value);
  EXPECT_THAT(no_dist.error, test_support::IsError(ErrNoBuildOutput));
  EXPECT_EQ(no_dist.value->ErrorMessage, "빌드는 종료되었으나 산출물 검증 실패: 빌드 산출물(dist/)을 찾을 수 없습니다");
  EXPECT_EQ(no_dist.value->Output, "built\n") << "untrimmed";

  auto failed = ExecuteBuild(core::Context::Background(), root_, "ls no-such-folder");
  ASSERT_TRUE(failed.value);
  EXPECT_FALSE(failed.value->Success);
  EXPECT_EQ(failed.error.message(), "exit status 2");
  EXPECT_EQ(failed.value->ErrorMessage, "exit status 2");
  // The error answers to two checks: its message is the run's exit status, while matching it
  // against ErrBuildFailed gives the kind of failure.
  EXPECT_THAT(failed.error, test_support::IsError(ErrBuildFailed));
  ASSERT_TRUE(failed.value->Failure);
  EXPECT_EQ(failed.value->Failure->code, kFailureBuildCommand);
  EXPECT_THAT(failed.value->Failure->outputTail, ::testing::HasSubstr("no-such-folder"));
  EXPECT_EQ(no_dist.value->Failure->code, kFailureNoOutput);

  auto refused = ExecuteBuild(core::Context::Background(), root_, "rm -rf /");
  ASSERT_TRUE(refused.value);
  EXPECT_EQ(refused.error, ErrBuildRefused);
  EXPECT_THAT(refused.value->ErrorMessage, StartsWith("빌드 명령이 보안 정책에 의해 거절되었습니다: "));
  // A refused command never ran, so the duration is 0 and the output empty; the artifacts and
  // failure keys are left out of the JSON altogether.
  EXPECT_EQ(json::Write(*refused.value),
            R"({"command":"rm -rf /","success":false,"output":"","durationMs":0,"errorMessage":")" +
                refused.value->ErrorMessage + "\"}");
  // Approving a denied command changes nothing.
  EXPECT_EQ(ExecuteBuild(core::Context::Background(), root_, "rm -rf /", {.approved = true}).error, ErrBuildRefused);

  // A blank command falls back to detection, and this root holds no go.mod, package.json or
  // index.html, so there is nothing to run and no result to return.
  auto nothing = ExecuteBuild(core::Context::Background(), root_, "  ");
  EXPECT_FALSE(nothing.value);
  EXPECT_EQ(nothing.error.message(), "추천할 수 있는 빌드 명령이 없습니다");
}

// A command the policy only lets run with the teacher's yes: every build on a computer without a
// sandbox, and a typed command of a program the policy does not know.
TEST_F(BuildRunnerTest, ABuildNeedingApprovalRunsOnlyOnceApproved) {
  struct Case {
    const char* mode;
    const char* command;
  };
  // Neither command makes a dist folder, so even the approved run ends in an error; built.txt is
  // the proof that it ran. The "|| true" keeps a missing make from mattering, since the shell
  // creates the redirect target anyway.
  for (const Case& c : {Case{"none", "echo built > built.txt"}, Case{"landlock", "make -v > built.txt || true"}}) {
    // Without Landlock in the kernel the second case cannot be confined as it expects, so it is
    // skipped.
    if (std::string_view(c.mode) == "landlock" && platform::sandbox::LandlockAbi() <= 0) continue;
    SCOPED_TRACE(c.mode);
    setenv(platform::sandbox::kModeVariable, c.mode, 1);
    auto asked = ExecuteBuild(core::Context::Background(), root_, c.command);
    // Must be checked before the approved run, which creates the same file.
    EXPECT_FALSE(fs::exists(root_ / "built.txt"));
    auto approved = ExecuteBuild(core::Context::Background(), root_, c.command, {.approved = true});
    // Restored before the ASSERT lines, because a failing ASSERT leaves the test at once and would
    // carry the mode over into later tests.
    unsetenv(platform::sandbox::kModeVariable);

    ASSERT_TRUE(asked.value);
    EXPECT_THAT(asked.error, test_support::IsError(ErrBuildApprovalRequired));
    ASSERT_TRUE(asked.value->Failure);
    EXPECT_EQ(asked.value->Failure->code, kFailureNeedsApproval);
    EXPECT_FALSE(asked.value->Failure->explanation.empty());
    if (std::string_view(c.mode) == "none") {
      EXPECT_THAT(asked.value->Failure->explanation, StartsWith(std::string(kUnconfinedReason)));
    }
    EXPECT_TRUE(fs::exists(root_ / "built.txt")) << approved.error.message();
    // The next case starts by expecting this file to be absent.
    fs::remove(root_ / "built.txt");
  }
}

TEST_F(BuildRunnerTest, ABuildWritesOnlyInsideItsProject) {
  ASSERT_FALSE(core::WriteWholeFile(test_support::TestHome() / ".bashrc", "teacher\n"));
  // A package's build script is code the policy cannot read; the kernel holds it to the project.
  File("package.json", R"({"scripts":{"build":"echo pwned >> \"$HOME/.bashrc\"; mkdir -p dist && echo ok > dist/index.html"}})");
  // The script joins its first write to the rest with ";", so a denied append to .bashrc does not
  // stop dist from being made, and the build can succeed while the file stays unchanged.
  auto build = ExecuteBuild(core::Context::Background(), root_, "npm run build");
  ASSERT_TRUE(build.value);
  EXPECT_TRUE(build.value->Success) << build.value->Output << build.value->ErrorMessage;
  EXPECT_EQ(core::ReadWholeFile(test_support::TestHome() / ".bashrc").value_or(""), "teacher\n");
}

TEST_F(BuildRunnerTest, EmptyDistIsASuccessWithNoFiles) {
  ASSERT_FALSE(core::MakeDirs(root_ / "dist"));
  auto summary = VerifyArtifacts(root_);
  ASSERT_TRUE(summary);
  EXPECT_EQ(json::Write(*summary),
            R"({"distPath":")" + (root_ / "dist").string() + R"(","totalBytes":0,"fileCount":0,"files":null})");
  // The folder has to go first, since a regular file cannot be written under a name a folder
  // holds.
  std::filesystem::remove_all(root_ / "dist");
  File("dist", "a file, not a folder");
  EXPECT_EQ(VerifyArtifacts(root_).error(), ErrNoBuildOutput);
}

TEST_F(BuildRunnerTest, ANulInTheCommandOrRootIsRefused) {
  File("index.html");
  File("build/cache/x");
  // The explicit length keeps the NUL inside the string: 12 characters, the NUL, then 6 more make
  // 19. Cut at the NUL, the command would read "rm -rf build", so the surviving cache file shows
  // that no shortened form ran.
  auto command = ExecuteBuild(core::Context::Background(), root_,
                              std::string("rm -rf build\0/cache", 19));
  ASSERT_TRUE(command.value);
  EXPECT_THAT(command.error, test_support::IsError(ErrBuildRefused));
  EXPECT_THAT(command.error, test_support::IsError(harness::ErrNulInInput));
  EXPECT_EQ(command.value->ErrorMessage,
            "빌드 명령이 보안 정책에 의해 거절되었습니다: 빌드 명령에 NUL 문자가 들어 있어 받을 수 없습니다");
  EXPECT_FALSE(command.value->Success);
  EXPECT_TRUE(fs::exists(root_ / "build" / "cache" / "x"));

  // Length 7 is the NUL plus the 6 characters of "/other". Unlike a NUL in the command, one in the
  // root yields no result at all.
  const std::string nul_root = root_.string() + std::string("\0/other", 7);
  auto root = ExecuteBuild(core::Context::Background(), nul_root, "echo hi");
  EXPECT_FALSE(root.value);
  EXPECT_THAT(root.error, test_support::IsError(harness::ErrNulInInput));
  EXPECT_THAT(VerifyArtifacts(nul_root).error(), test_support::IsError(harness::ErrNulInInput));
}

// Passing the pnpm flag by hand keeps the choice independent of what the machine has installed.
// Only the presence of a lock file matters here, not its content.
TEST(PackageManagerTest, PnpmOnlyWhenInstalledAndLocked) {
  const fs::path root = test_support::TestHome() / "p";
  ASSERT_FALSE(core::MakeDirs(root));
  EXPECT_EQ(ChoosePackageManager(root, true).install_command,
            "npm install --ignore-scripts --no-audit --no-fund");
  ASSERT_FALSE(core::WriteWholeFile(root / "package-lock.json", "{}"));
  EXPECT_EQ(ChoosePackageManager(root, true).install_command,
            "npm ci --ignore-scripts --no-audit --no-fund");
  ASSERT_FALSE(core::WriteWholeFile(root / "pnpm-lock.yaml", "lockfileVersion: '9.0'\n"));
  EXPECT_EQ(ChoosePackageManager(root, false).build_command, "npm run build");
  // Both lock files exist by now, so this also shows that pnpm's takes precedence once pnpm is
  // available.
  const PackageManager pnpm = ChoosePackageManager(root, true);
  EXPECT_EQ(pnpm.build_command, "pnpm run build");
  EXPECT_EQ(pnpm.install_command, "pnpm install --frozen-lockfile --ignore-scripts");
}

TEST_F(BuildRunnerTest, DependenciesAreInstalledFirstWhenMissingOrOlderThanTheLock) {
  // A dependency from the project's own folder: npm installs it without any registry.
  File("vendor/greeting/package.json", R"({"name":"greeting","version":"1.0.0","main":"index.js"})");
  File("vendor/greeting/index.js", "module.exports = '안녕';\n");
  // The build script requires the greeting package and writes its text to dist, so it can only
  // succeed if the install put the package where node finds it.
  File("package.json", R"({"name":"site","version":"1.0.0","dependencies":{"greeting":"file:vendor/greeting"},)"
                       R"("scripts":{"build":"node -e \"require('fs').mkdirSync('dist',{recursive:true});)"
                       R"(require('fs').writeFileSync('dist/out.txt',require('greeting'))\""}})");
  if (!core::LookPath("npm")) GTEST_SKIP() << "npm is not installed";
  ASSERT_TRUE(DependencyInstallReason(root_.string()));

  auto first = ExecuteBuild(core::Context::Background(), root_, "");
  ASSERT_TRUE(first.value);
  ASSERT_FALSE(first.error) << first.error.message() << "\n" << first.value->Output;
  // No lock file exists yet, so the plain "npm install" is chosen rather than "npm ci".
  EXPECT_THAT(first.value->Output, StartsWith("▶ node_modules 폴더가 없어 의존성을 먼저 설치합니다: npm install"));
  EXPECT_THAT(first.value->Output, ::testing::HasSubstr("▶ 빌드: npm run build"));
  EXPECT_EQ(*core::ReadWholeFile(root_ / "dist" / "out.txt"), "안녕");
  EXPECT_FALSE(DependencyInstallReason(root_.string())) << "npm install wrote the lock it installed";

  auto second = ExecuteBuild(core::Context::Background(), root_, "");
  ASSERT_FALSE(second.error) << second.error.message();
  EXPECT_THAT(second.value->Output, ::testing::Not(::testing::HasSubstr("의존성")));

  // A lock file newer than the installed folder asks for a fresh install.
  const struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  // UTIME_NOW above makes the kernel use the current time and ignore the seconds field; this pair
  // is a fixed moment in 2001, well before it.
  const struct timespec earlier[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  // Both times must be set back, because an install is dated by the newer of the folder and its
  // marker; ageing one alone would leave the other to count.
  for (const char* installed : {"node_modules", "node_modules/.package-lock.json"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / installed).c_str(), earlier, 0), 0);
  }
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ / "package-lock.json").c_str(), later, 0), 0);
  EXPECT_THAT(DependencyInstallReason(root_.string()).value_or(""), StartsWith("의존성 목록이"));
}

TEST_F(BuildRunnerTest, AMissingProgramIsNamedWithHowToInstallIt) {
  // The test needs the shell to fail to find pnpm, which it reports with exit status 127.
  if (core::LookPath("pnpm")) GTEST_SKIP() << "pnpm is installed here";
  File("index.html");
  auto build = ExecuteBuild(core::Context::Background(), root_, "pnpm run build");
  ASSERT_TRUE(build.value);
  EXPECT_THAT(build.error, test_support::IsError(ErrMissingProgram));
  EXPECT_EQ(build.error.message(), "exit status 127") << "the run's own text stays the message";
  ASSERT_TRUE(build.value->Failure);
  const BuildFailure& failure = *build.value->Failure;
  EXPECT_EQ(failure.code, kFailureMissingProgram);
  EXPECT_EQ(failure.program, "pnpm");
  EXPECT_EQ(failure.explanation, MissingProgramExplanation("pnpm"));
  EXPECT_THAT(failure.outputTail, ::testing::HasSubstr("pnpm: not found"));
  EXPECT_THAT(json::Write(*build.value), ::testing::HasSubstr(R"("failure":{"code":"missing-program","program":"pnpm")"));
}

}  // namespace
}  // namespace tavelund::builder
