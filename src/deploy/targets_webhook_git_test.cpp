// The webhook target against the simulator's receiver, and the git target against a bare
// repository in the test's folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/context.h"
#include "core/time.h"
#include "deploy/errors.h"
#include "deploy/targets.h"
#include "deploy/testing/platform_sim.h"
#include "git/errors.h"
#include "git/run_git.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/git_identity.h"
#include "support/temp_home.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using test_support::IsError;
using test_support::WriteText;

constexpr std::string_view kHook = "https://classroom.oskaro.test/hooks/class";

class WebhookDeployTest : public testing::PlatformSimTest {
 protected:
  void SetUp() override {
    PlatformSimTest::SetUp();
    WriteText(root_ / "dist" / "index.html", "<h1>분수</h1>");
  }
  core::Partial<DeployResult> Deploy(std::string_view url, std::string_view slug = "bunsu") {
    return DeployWebhook(core::Context::Background(), root_.string(), url, slug);
  }
  void Answer(std::string answer) { Control("POST", "/webhook", std::move(answer)); }

  const fs::path root_ = test_support::TestHome() / "project";
};

TEST_F(WebhookDeployTest, PostsTheNoticeWithItsKeysInOrder) {
  auto deployed = Deploy("  " + std::string(kHook) + "\t");
  ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
  EXPECT_FALSE(deployed.error);
  EXPECT_EQ(json::Write(deployed.value),
            R"({"success":true,"published":true,"target":"webhook","message":"웹훅 응답 코드: 200"})");

  const auto deliveries = Deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(deliveries[0].method, "POST");
  EXPECT_EQ(deliveries[0].path, "/hooks/class");
  EXPECT_EQ(deliveries[0].contentType, "application/json");
  const std::string prefix = R"({"artifacts":{"distPath":")" + (root_ / "dist").string() +
                             R"(","totalBytes":15,"fileCount":1,"files":["index.html"]},"project":"bunsu","timestamp":")";
  ASSERT_THAT(deliveries[0].body, StartsWith(prefix));
  const std::string stamp = deliveries[0].body.substr(prefix.size(), deliveries[0].body.size() - prefix.size() - 2);
  EXPECT_TRUE(core::ParseRFC3339(stamp)) << stamp;
  EXPECT_THAT(stamp.size(), ::testing::AnyOf(20u, 25u)) << "whole seconds, Z or an offset: " << stamp;
  EXPECT_TRUE(deliveries[0].body.ends_with("\"}"));
}

TEST_F(WebhookDeployTest, AStaleOutputIsRebuiltBeforeTheNoticeIsPosted) {
  // An output older than the page the teacher saved since: the notice must describe the new one.
  WriteText(root_ / "index.html", "<h1>분수와 소수</h1>");
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(root_ / "dist" / "index.html", an_hour_ago);
  fs::last_write_time(root_ / "dist", an_hour_ago);

  auto deployed = Deploy(kHook);
  ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
  EXPECT_FALSE(deployed.error) << deployed.error.message();
  EXPECT_TRUE(deployed.value.Success);
  ASSERT_TRUE(deployed.value.Build.has_value());
  EXPECT_TRUE(deployed.value.Build->ran);
  EXPECT_TRUE(deployed.value.Build->success);
  EXPECT_EQ(deployed.value.Build->reason, "source-newer");
  EXPECT_EQ(test_support::ReadAll(root_ / "dist" / "index.html"), "<h1>분수와 소수</h1>");
  const auto deliveries = Deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_THAT(deliveries[0].body,
              HasSubstr(R"("totalBytes":25,"fileCount":1,"files":["index.html"])"));
}

TEST_F(WebhookDeployTest, AMissingOutputIsBuiltFirst) {
  fs::remove_all(root_ / "dist");
  WriteText(root_ / "index.html", "<h1>분수</h1>");
  auto deployed = Deploy(kHook);
  ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
  EXPECT_FALSE(deployed.error) << deployed.error.message();
  ASSERT_TRUE(deployed.value.Build.has_value());
  EXPECT_EQ(deployed.value.Build->reason, "no-output");
  const auto deliveries = Deliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_THAT(deliveries[0].body, HasSubstr(R"("fileCount":1,"files":["index.html"])"));
}

TEST_F(WebhookDeployTest, AFailedBuildPostsNothingAndSaysWhy) {
  fs::remove_all(root_ / "dist");
  WriteText(root_ / "package.json",
            R"({"name":"bunsu","scripts":{"build":"node -e \"console.log('빌드 오류 줄'); process.exit(3)\""}})");
  auto deployed = Deploy(kHook);
  ASSERT_TRUE(deployed.has_value());
  ASSERT_TRUE(deployed.error);
  EXPECT_THAT(deployed.error.message(), StartsWith("배포 전 자동 빌드 실패: "));
  EXPECT_FALSE(deployed.value.Success);
  EXPECT_EQ(deployed.value.Target, "webhook");
  EXPECT_EQ(deployed.value.Message, deployed.error.message());
  ASSERT_TRUE(deployed.value.Build.has_value());
  ASSERT_TRUE(deployed.value.Build->failure.has_value());
  EXPECT_THAT(deployed.value.Build->failure->outputTail, HasSubstr("빌드 오류 줄"));
  EXPECT_THAT(Deliveries(), IsEmpty());
}

TEST_F(WebhookDeployTest, AnyStatusIsAnAnswerNotAnError) {
  for (const auto& [status, success] : {std::pair{404, false}, {500, false}, {204, true}}) {
    Answer(R"({"status":)" + std::to_string(status) + "}");
    auto deployed = Deploy(kHook);
    ASSERT_TRUE(deployed.has_value());
    EXPECT_FALSE(deployed.error) << status;
    EXPECT_EQ(deployed.value.Success, success) << status;
    EXPECT_EQ(deployed.value.Published, success) << status;
    EXPECT_EQ(deployed.value.Message, "웹훅 응답 코드: " + std::to_string(status));
  }
}

TEST_F(WebhookDeployTest, RedirectsAreFollowedOnlyWhereTheFirstAddressCouldGo) {
  Answer(R"({"path":"/hooks/class","status":307,"location":"https://classroom.oskaro.test/hooks/moved"})");
  auto followed = Deploy(kHook);
  EXPECT_TRUE(followed.value.Success) << followed.value.Message;
  EXPECT_THAT(Deliveries(), ElementsAre(Field(&testing::SimDelivery::path, "/hooks/class"),
                                        Field(&testing::SimDelivery::path, "/hooks/moved")));

  const std::string port = std::to_string(sim_->port());
  for (const std::string& target :
       std::vector<std::string>{"https://127.0.0.1:" + port + "/hooks/leak", "https://10.0.0.8/hooks/leak",
        "https://classroom.oskaro.test@127.0.0.1:" + port + "/hooks/leak",
        "http://classroom.oskaro.test:" + port + "/hooks/leak", "https://evil.example/hooks/leak"}) {
    SCOPED_TRACE(target);
    Control("POST", "/reset");
    Answer(R"({"path":"/hooks/class","status":302,"location":")" + target + R"("})");
    auto refused = Deploy(kHook);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused.error);
    EXPECT_THAT(refused.error.message(), StartsWith("Post \"" + target + "\": "));
    EXPECT_EQ(refused.value.Message, "커스텀 웹훅 전송 실패: " + refused.error.message());
    EXPECT_FALSE(refused.value.Success);
    EXPECT_THAT(Deliveries(), ElementsAre(Field(&testing::SimDelivery::path, "/hooks/class")))
        << "the refused hop is never requested";
  }
}

TEST_F(WebhookDeployTest, RefusalsBeforeSending) {
  auto plain = Deploy("http://classroom.oskaro.test/hooks/class");
  EXPECT_FALSE(plain.has_value());
  EXPECT_THAT(plain.error.message(), StartsWith("웹훅 엔드포인트 보안 정책 위반: 보안 정책상 HTTPS"));
  EXPECT_FALSE(Deploy("https://127.0.0.1/hooks/class").has_value());

  WriteText(root_ / "dist" / "key.js", "const k = 'AKIAABCDEFGHIJKLMNOP';");
  auto blocked = Deploy(kHook);
  EXPECT_FALSE(blocked.has_value());
  EXPECT_THAT(blocked.error, IsError(ErrSecretBlocked));
  EXPECT_THAT(Deliveries(), IsEmpty());
}

class GitDeployTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::UseTestGitIdentity();
    WriteText(root_ / "dist" / "index.html", "<h1>분수</h1>");
    // Made from inside its own folder: a confined git may write only beneath the folder it runs in.
    fs::create_directories(bare_);
    Git(bare_, {"init", "-q", "--bare"});
    Git(root_, {"init", "-q", "-b", "feat/lesson"});
    Git(root_, {"add", "-A"});
    Git(root_, {"commit", "-q", "-m", "first"});
  }
  std::string Git(const fs::path& dir, std::vector<std::string> args) {
    auto out = git::runGitCmd(core::Context::Background(), dir.string(), args);
    EXPECT_TRUE(out.has_value()) << out.error().message();
    return out.value_or("");
  }
  core::Partial<DeployResult> Deploy(std::string_view branch) {
    return DeployGit(core::Context::Background(), root_.string(), bare_.string(), branch);
  }
  const fs::path root_ = test_support::TestHome() / "project";
  const fs::path bare_ = test_support::TestHome() / "remote.git";
};

TEST_F(GitDeployTest, PushesTheBranch) {
  auto deployed = Deploy("feat/lesson");
  ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
  EXPECT_FALSE(deployed.error);
  EXPECT_EQ(json::Write(deployed.value),
            R"({"success":true,"published":true,"target":"git","message":"원격 Git 저장소()" +
                bare_.string() + R"x(/feat/lesson)로 브랜치가 안전하게 푸시되었습니다."})x");
  EXPECT_EQ(Git(bare_, {"for-each-ref", "--format=%(refname)"}), "refs/heads/feat/lesson");
}

TEST_F(GitDeployTest, AFailedPushIsAResultAndTheError) {
  auto deployed = Deploy("main");
  ASSERT_TRUE(deployed.has_value());
  EXPECT_THAT(deployed.error, IsError(git::ErrMainBranchPush));
  EXPECT_EQ(deployed.value.Message, deployed.error.message());
  EXPECT_EQ(deployed.value.Target, "git");
  EXPECT_FALSE(deployed.value.Success);
}

TEST_F(GitDeployTest, AnInspectionRefusalPushesNothing) {
  WriteText(root_ / "dist" / "key.js", "const k = 'AKIAABCDEFGHIJKLMNOP';");
  auto deployed = Deploy("feat/lesson");
  EXPECT_FALSE(deployed.has_value());
  EXPECT_THAT(deployed.error, IsError(ErrSecretBlocked));
  EXPECT_EQ(Git(bare_, {"for-each-ref", "--format=%(refname)"}), "");
}

}  // namespace
}  // namespace tavelund::deploy
