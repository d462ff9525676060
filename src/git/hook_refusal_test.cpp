// A commit the harness's pre-commit hook refuses is told in Korean: what kind of text, in which
// file, with the hook's and git's own words kept, masked, for "자세히".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/subprocess.h"
#include "git/errors.h"
#include "git/hook_refusal.h"
#include "git/hooks.h"
#include "git/repository.h"
#include "git/run_git.h"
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
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

class HookRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UseTestGitIdentity();
    ASSERT_FALSE(core::MakeDirs(project_));
    ASSERT_THAT(InitRepo(ctx_, project_.string()), IsOk());
    ASSERT_THAT(InstallMissingHooks(project_.string()), IsOk());
  }
  void File(const std::string& rel, std::string_view content) {
    ASSERT_FALSE(core::MakeDirs((project_ / rel).parent_path()));
    ASSERT_FALSE(core::WriteWholeFile(project_ / rel, content));
  }

  const fs::path project_ = test_support::TestHome() / "quiz";
  const core::Context ctx_ = core::Context::Background();
};

TEST_F(HookRefusalTest, EachKindIsNamedWithItsFileAndNeverShownInClear) {
  struct Case {
    std::string file, content, secret, named;
  };
  const std::string api_key = "sk-proj-" + std::string(24, 'Q');
  const Case cases[] = {
      {"js/config.js", "const key = '" + api_key + "';\n", api_key, "AI 서비스 API 키가"},
      {"aws.txt", "AKIAABCDEFGHIJKLMNOP\n", "AKIAABCDEFGHIJKLMNOP", "AWS 액세스 키가"},
      {"students.csv", "김민준,090101-3234567\n", "090101-3234567", "주민등록번호가"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    File(c.file, c.content);
    const core::Error refused = StageAndCommit(ctx_, project_.string(), "자료 추가");
    EXPECT_THAT(refused, IsError(ErrCommitHookRefused));
    EXPECT_THAT(refused.message(), HasSubstr(c.named));
    EXPECT_THAT(refused.message(), HasSubstr("(파일: " + c.file + ")"));
    EXPECT_THAT(refused.message(), Not(HasSubstr(c.secret)));
    ASSERT_NE(core::As<GitWords>(refused), nullptr);
    const std::string& words = core::As<GitWords>(refused)->output;
    EXPECT_THAT(words, HasSubstr("$ git commit -m 자료 추가\n"));
    EXPECT_THAT(words, HasSubstr("[Editor Harness] ERROR"));
    EXPECT_THAT(words, Not(HasSubstr(c.secret)));
    ASSERT_NE(core::As<core::ExitDetail>(refused), nullptr) << "git's failure stays reachable";
    fs::remove(project_ / c.file);
  }
  File("index.html", "<h1>퀴즈</h1>\n");
  EXPECT_THAT(StageAndCommit(ctx_, project_.string(), "깨끗한 커밋"), IsOk());
}

TEST_F(HookRefusalTest, OnlyTheHarnessHooksRefusalIsExplained) {
  // A teacher's own hook that refuses is left to git's words.
  File(".git/hooks/pre-commit", "#!/bin/sh\necho 'my own rule says no' >&2\nexit 1\n");
  ASSERT_EQ(::chmod((project_ / ".git/hooks/pre-commit").c_str(), 0755), 0);
  File("a.txt", "1\n");
  const core::Error refused = StageAndCommit(ctx_, project_.string(), "[Editor Harness] ERROR: x");
  EXPECT_TRUE(refused);
  EXPECT_THAT(refused, Not(IsError(ErrCommitHookRefused))) << "the message is not git's words";
  EXPECT_THAT(refused.message(), HasSubstr("my own rule says no"));
}

TEST(HookRefusalWords, KindsAreReadFromTheMaskedLines) {
  EXPECT_EQ(ReadHookRefusal("[Editor Harness] Pre-commit security checks passed."), std::nullopt);
  EXPECT_THAT(ReadHookRefusal("[Editor Harness] ERROR: Sensitive data or API key detected in commit "
                              "diff!\n+a = 'sk-****'\n+b = 'AKIA****'\n+c = 900101-*******"),
              Optional(ElementsAre("api-key", "aws-key", "resident-number")));
  EXPECT_THAT(ReadHookRefusal("[Editor Harness] ERROR: something else"), Optional(IsEmpty()));
  EXPECT_THAT(HookRefusalMessage({}, {}), HasSubstr("비밀 키나 개인정보로 보이는 값이 들어 있어"));
  EXPECT_THAT(HookRefusalMessage({"resident-number"}, {"a.csv", "b.csv"}),
              HasSubstr("주민등록번호가 들어 있어 프로젝트의 커밋 검사(pre-commit 훅)가 막았습니다 "
                        "(파일: a.csv, b.csv)."));
}

}  // namespace
}  // namespace tavelund::git
