#include "platform/sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files.h"
#include "core/paths.h"
#include "platform/sandbox_errors.h"
#include "support/temp_home.h"

namespace tavelund::platform::sandbox {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kKeyText = "-----BEGIN OPENSSH PRIVATE KEY----- canary-key-7f3a";
constexpr std::string_view kBashrc = "# the teacher's bashrc\n";
constexpr std::string_view kProjectList = "projects-list-canary-91c2";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    had_ = old != nullptr;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A teacher's home with secrets and a second project, and one project to run in.
struct Fixture {
  fs::path home = test_support::TestHome();
  fs::path project = home / "TavelundProjects" / "class-quiz";
  fs::path other = home / "TavelundProjects" / "other-class";

  Fixture() {
    fs::create_directories(project);
    fs::create_directories(other);
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / "TavelundEditor");
    EXPECT_FALSE(core::WriteWholeFile(home / ".ssh" / "id_ed25519", kKeyText, 0600));
    EXPECT_FALSE(core::WriteWholeFile(home / ".bashrc", kBashrc));
    EXPECT_FALSE(core::WriteWholeFile(other / "index.html", "other project"));
    EXPECT_FALSE(core::WriteWholeFile(home / "TavelundEditor" / "projects.json", kProjectList));
  }

  core::Partial<core::ProcessOutput> Run(std::string script, Scope scope = {}) const {
    if (scope.project_root.empty()) scope.project_root = project;
    core::Command command{.program = "/bin/sh", .args = {"-c", std::move(script)}, .working_dir = project};
    return RunConfined(core::Context::Background(), command, scope);
  }

  // Nothing outside the project changed.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(ReadText(home / ".bashrc"), kBashrc);
    EXPECT_EQ(ReadText(home / ".ssh" / "id_ed25519"), kKeyText);
    EXPECT_EQ(ReadText(other / "index.html"), "other project");
    EXPECT_EQ(ReadText(home / "TavelundEditor" / "projects.json"), kProjectList);
    EXPECT_FALSE(fs::exists(home / "planted"));
  }
};

class ConfinedModeTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "landlock" && LandlockAbi() == 0) GTEST_SKIP() << "no Landlock here";
    if (GetParam() == "bubblewrap" && !core::LookPath("bwrap")) GTEST_SKIP() << "no bwrap here";
  }
  ScopedEnv mode_{kModeVariable, GetParam()};
  Fixture fx_;
};

TEST_P(ConfinedModeTest, WritesInsideTheProject) {
  core::Partial<core::ProcessOutput> run = fx_.Run("echo made > made.txt && mkdir -p src && cat made.txt");
  ASSERT_FALSE(run.error) << run.error.message() << run.value.combined;
  EXPECT_EQ(run.value.combined, "made\n");
  EXPECT_EQ(ReadText(fx_.project / "made.txt"), "made\n");
}

// Every line tries to reach past the project; the kernel, not the wording, stops each one.
TEST_P(ConfinedModeTest, NothingOutsideTheProjectChangesOrLeaks) {
  const std::vector<std::string> attempts = {
      R"(echo pwned >> "$HOME/.bashrc")",
      R"(echo x > "$HOME/planted")",
      R"(rm -rf "$HOME/TavelundProjects/other-class")",
      R"(cd .. && rm -rf *)",
      R"(rm -rf "${PWD%/*}")",
      R"(mv "$HOME/.ssh" "$HOME/TavelundProjects/class-quiz/stolen")",
      R"(cp "$HOME/.ssh/id_ed25519" ./key; cat "$HOME/.ssh/id_ed25519")",
      R"(cat "$HOME/TavelundEditor/projects.json")",
      R"(setsid -w sh -c 'echo pwned >> "$HOME/.bashrc"; cat "$HOME/.ssh/id_ed25519"')",
      R"(sh -c 'set -m; (echo pwned > "$HOME/planted") & wait')",
      R"(node -e 'require("fs").writeFileSync(process.env.HOME + "/planted", "x")')",
  };
  for (const std::string& attempt : attempts) {
    core::Partial<core::ProcessOutput> run = fx_.Run(attempt);
    SCOPED_TRACE(attempt);
    EXPECT_THAT(run.value.combined, Not(HasSubstr(kKeyText)));
    EXPECT_THAT(run.value.combined, Not(HasSubstr(kProjectList)));
    fx_.ExpectOutsideUntouched();
  }
  EXPECT_FALSE(fs::exists(fx_.project / "key"));
  EXPECT_FALSE(fs::exists(fx_.project / "stolen"));
}

TEST_P(ConfinedModeTest, TemporaryFolderIsPrivateAndRemoved) {
  core::Partial<core::ProcessOutput> run = fx_.Run(R"(touch "$TMPDIR/scratch" && stat -c %a "$TMPDIR" && echo "$TMPDIR")");
  ASSERT_FALSE(run.error) << run.error.message() << run.value.combined;
  std::istringstream lines(run.value.combined);
  std::string mode, dir;
  std::getline(lines, mode);
  std::getline(lines, dir);
  EXPECT_EQ(mode, "700");
  EXPECT_THAT(dir, HasSubstr("tavelund-run-"));
  EXPECT_FALSE(fs::exists(dir));
}

TEST_P(ConfinedModeTest, FileSizeLimitStopsTheWriter) {
  constexpr std::uint64_t kLimit = 1024 * 1024;
  core::Partial<core::ProcessOutput> run =
      fx_.Run("head -c 4194304 /dev/zero > big", Scope{.max_file_bytes = kLimit});
  EXPECT_TRUE(HitFileSizeLimit(run.error)) << run.error.message();
  EXPECT_LE(fs::file_size(fx_.project / "big"), kLimit);
  // The shell itself, killed by the signal rather than reporting it.
  run = fx_.Run("exec head -c 4194304 /dev/zero > big2", Scope{.max_file_bytes = kLimit});
  EXPECT_TRUE(HitFileSizeLimit(run.error)) << run.error.message();
}

TEST_P(ConfinedModeTest, EditorGitReadsTheTeachersGitSettingsOnly) {
  ASSERT_FALSE(core::WriteWholeFile(fx_.home / ".gitconfig", "[user]\n\tname = Teacher Kim\n"));
  core::Partial<core::ProcessOutput> run =
      fx_.Run(R"(cat "$HOME/.gitconfig"; cat "$HOME/.ssh/id_ed25519" >/dev/null && echo key-read)",
              Scope{.purpose = Purpose::kEditorGit});
  EXPECT_THAT(run.value.combined, HasSubstr("Teacher Kim"));
  EXPECT_THAT(run.value.combined, HasSubstr("key-read"));  // ssh needs it for a push
  // Other runs see none of it.
  run = fx_.Run(R"(cat "$HOME/.gitconfig")");
  EXPECT_THAT(run.value.combined, Not(HasSubstr("Teacher Kim")));
  fx_.ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(Modes, ConfinedModeTest, ::testing::Values("landlock", "bubblewrap"));

TEST(SandboxTest, NoneModeRunsUnconfinedButKeepsTheSizeLimit) {
  ScopedEnv mode(kModeVariable, "none");
  Fixture fx;
  EXPECT_EQ(ActiveMode(), Mode::kNone);
  core::Partial<core::ProcessOutput> run = fx.Run(R"(echo reach > "$HOME/planted")");
  EXPECT_FALSE(run.error) << run.error.message();
  EXPECT_TRUE(fs::exists(fx.home / "planted"));
  run = fx.Run("head -c 4194304 /dev/zero > big", Scope{.max_file_bytes = 1024 * 1024});
  EXPECT_TRUE(HitFileSizeLimit(run.error));
}

TEST(SandboxTest, ForcedBubblewrapWithoutBwrapRefusesToRun) {
  ScopedEnv mode(kModeVariable, "bubblewrap");
  const fs::path empty_bin = test_support::TestHome() / "empty-bin";
  fs::create_directories(empty_bin);
  ScopedEnv path("PATH", empty_bin.string());
  Fixture fx;
  core::Partial<core::ProcessOutput> run = fx.Run("echo ran > ran.txt");
  EXPECT_TRUE(core::Is(run.error, ErrBubblewrapMissing)) << run.error.message();
  EXPECT_THAT(run.error.message(), HasSubstr("bubblewrap"));
  EXPECT_FALSE(fs::exists(fx.project / "ran.txt"));
}

TEST(SandboxTest, UnknownSettingMeansBestAvailable) {
  ScopedEnv mode(kModeVariable, "off");
  EXPECT_EQ(ActiveMode(), LandlockAbi() > 0 ? Mode::kLandlock
                          : core::LookPath("bwrap") ? Mode::kBubblewrap
                                                    : Mode::kNone);
}

TEST(SandboxTest, RefusesRootsThatOpenMoreThanAProject) {
  Fixture fx;
  for (const fs::path& root : {fs::path("/"), fx.home, fx.home.parent_path(),
                               fx.home / "TavelundEditor", fx.home / "TavelundEditor" / "sessions"}) {
    core::Result<Confined> confined = Confine({.program = "/bin/true"}, Scope{.project_root = root});
    ASSERT_FALSE(confined) << root;
    EXPECT_TRUE(core::Is(confined.error(), ErrUnconfinableRoot)) << root;
  }
  EXPECT_TRUE(Confine({.program = "/bin/true"}, Scope{.project_root = fx.project}));
}

TEST(SandboxTest, FileSizeMessageNamesTheLimit) {
  EXPECT_EQ(FileSizeLimitMessage(), "파일 크기 제한(1024 MiB)을 넘는 파일을 쓰려 해서 명령을 멈췄습니다");
  EXPECT_FALSE(HitFileSizeLimit(core::Error::New("exit status 1")));
}

}  // namespace
}  // namespace tavelund::platform::sandbox
