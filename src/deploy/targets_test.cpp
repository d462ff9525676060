// The platform target and the app list against the platform simulator, over verified TLS.
#include "deploy/targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/context.h"
#include "deploy/device_token.h"
#include "deploy/errors.h"
#include "deploy/package.h"
#include "deploy/testing/platform_sim.h"
#include "harness/audit_log.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using test_support::IsError;
using test_support::WriteText;

class PlatformDeployTest : public testing::PlatformSimTest {
 protected:
  void SetUp() override {
    PlatformSimTest::SetUp();
    WriteText(root_ / "dist" / "index.html", "<h1>분수 퀴즈</h1>");
    WriteText(root_ / "dist" / "assets" / "app.js", "console.log('분수');");
  }
  core::Partial<DeployResult> Deploy(std::string_view token, std::string_view slug,
                                     std::vector<std::int64_t> app_ids = {101}) {
    return DeployTavelund(core::Context::Background(), root_.string(), token, slug, app_ids);
  }
  void ArmDeployFault(std::string fault) { Control("POST", "/fault", std::move(fault)); }

  const fs::path root_ = test_support::TestHome() / "project";
};

TEST_F(PlatformDeployTest, PublishedDeployCarriesTheRevisionAndTheHashOfTheBytesSent) {
  // Blanks, "&", "+" and "=" survive the trip only when the slug is escaped as a query value.
  const std::string slug = "3학년 2반 a+b&c=d";
  auto deployed = Deploy("  " + token_ + "\n", slug);
  ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
  EXPECT_FALSE(deployed.error) << deployed.error.message();
  const DeployResult& r = deployed.value;
  EXPECT_TRUE(r.Success);
  EXPECT_TRUE(r.Published);
  EXPECT_EQ(r.Target, "tavelund");
  EXPECT_EQ(r.Message, "tavelund 배포가 완료되었습니다.");
  EXPECT_EQ(r.URL, "https://platform.tavelund.test/apps/class-quiz/");
  EXPECT_EQ(r.AppID, 101);
  EXPECT_EQ(r.Seq, 1);

  const std::vector<testing::SimDeployment> received = Deployments();
  ASSERT_THAT(received, SizeIs(1));
  EXPECT_EQ(received[0].workspace, slug);
  EXPECT_EQ(r.Digest, received[0].digest);
  EXPECT_EQ(r.ArtifactSha256, received[0].artifactSha256) << "the hash of exactly what was sent";
  auto fresh = PackageDistToZip(root_.string());
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_EQ(r.ArtifactSha256, workspace::copyright::CalculateFileHash(*fresh));

  auto again = Deploy(token_, slug);
  EXPECT_EQ(again.value.Seq, 2);
  EXPECT_EQ(again.value.ArtifactSha256, r.ArtifactSha256);
}

TEST_F(PlatformDeployTest, TheAuditLineShowsNoMoreThanFourCharactersOfTheToken) {
  ASSERT_TRUE(Deploy(token_, "bunsu").value.Published);
  auto dir = harness::GetAuditLogDir();
  ASSERT_TRUE(dir) << dir.error().message();
  const std::string log = test_support::ReadAll(*dir / "bunsu.jsonl");
  EXPECT_THAT(log, HasSubstr(
      R"x("eventType":"deploy","detail":"프로젝트 bunsu 배포 시도 (토큰: tvt_****)","allowed":true,"actor":"user"})x"));
  EXPECT_THAT(log, Not(HasSubstr(token_.substr(0, 5))));
}

TEST_F(PlatformDeployTest, RepliesThatDoNotPublish) {
  struct Case {
    std::string name;
    std::string fault;  // POST /control/fault body; "" answers normally
    std::string token;  // "" uses the valid one
    std::string message;
  };
  const std::vector<Case> cases = {
      {"reason", R"({"service":"deploy","status":200,"times":1,"body":"{\"published\":false,\"reason_code\":\"review\",\"reason\":\"검토 중입니다\"}"})",
       "", "tavelund 배포가 게시되지 않았습니다: 검토 중입니다"},
      {"reason code only", R"({"service":"deploy","status":200,"times":1,"body":"{\"published\":false,\"reason_code\":\"quota_exceeded\"}"})",
       "", "tavelund 배포가 게시되지 않았습니다 (quota_exceeded)."},
      {"neither", R"({"service":"deploy","status":202,"times":1,"body":"{\"published\":false}"})",
       "", "tavelund 배포 리비전이 생성되었지만 게시되지 않았습니다."},
      {"500 saying published", R"({"service":"deploy","status":500,"times":1,"body":"{\"published\":true,\"url\":\"https://x.test/\",\"revision\":{\"seq\":3,\"digest\":\"d\"}}"})",
       "", "tavelund 배포 리비전이 생성되었지만 게시되지 않았습니다."},
      // A redirect is the answer; following it would leave a delivery at the receiver.
      {"302 not followed", R"({"service":"deploy","status":302,"times":1,"location":"https://classroom.oskaro.test/hooks/followed","body":"{\"published\":true,\"reason_code\":\"moved\"}"})",
       "", "tavelund 배포가 게시되지 않았습니다 (moved)."},
      {"token the platform does not know", "", "tvt_unknown", "tavelund 배포가 게시되지 않았습니다: 기기 토큰이 유효하지 않습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.fault.empty()) ArmDeployFault(c.fault);
    auto deployed = Deploy(c.token.empty() ? token_ : c.token, "bunsu");
    ASSERT_TRUE(deployed.has_value()) << deployed.error.message();
    EXPECT_FALSE(deployed.error) << "an unpublished result comes without an error";
    EXPECT_EQ(deployed.value.Message, c.message);
    EXPECT_FALSE(deployed.value.Success);
    EXPECT_FALSE(deployed.value.Published);
    EXPECT_EQ(deployed.value.Target, "tavelund");
    EXPECT_EQ(json::Write(deployed.value),
              R"({"success":false,"published":false,"target":"tavelund","message":")" + c.message + R"("})");
  }
  EXPECT_THAT(Deployments(), IsEmpty());
  EXPECT_THAT(Deliveries(), IsEmpty());
}

TEST_F(PlatformDeployTest, UnreadableReplyAndTransportFailureAnswerAResultAndTheError) {
  ArmDeployFault(R"({"service":"deploy","status":502,"times":1,"body":"<html>bad gateway</html>","contentType":"text/html"})");
  auto unreadable = Deploy(token_, "bunsu");
  ASSERT_TRUE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error);
  EXPECT_EQ(unreadable.value.Message, "tavelund 응답을 해석하지 못했습니다: " + unreadable.error.message());
  EXPECT_FALSE(unreadable.value.Published);

  ArmDeployFault(R"({"service":"deploy","delayMs":3000,"times":1})");
  auto ctx = core::WithTimeout(core::Context::Background(), std::chrono::milliseconds(300));
  std::vector<std::int64_t> app{101};
  auto late = DeployTavelund(ctx.first, root_.string(), token_, "bunsu", app);
  ASSERT_TRUE(late.has_value());
  EXPECT_THAT(late.error, IsError(core::ErrDeadlineExceeded));
  EXPECT_EQ(late.value.Message, "tavelund 배포 요청에 실패했습니다: " + late.error.message());
  EXPECT_FALSE(late.value.Success);
}

TEST_F(PlatformDeployTest, BadTokensStopBeforeAnythingElse) {
  WriteText(root_ / "dist" / "key.js", "const k = 'AKIAABCDEFGHIJKLMNOP';");  // would block
  for (const std::string token : {"", "   ", "abc", "tvt", "tvt_x\r\nX-Injected: 1"}) {
    SCOPED_TRACE(token);
    auto deployed = Deploy(token, "bunsu");
    EXPECT_FALSE(deployed.has_value());
    EXPECT_THAT(deployed.error, IsError(ErrInvalidDeviceToken));
  }
}

TEST_F(PlatformDeployTest, TheLinkedTokenStandsInForAnEmptyOne) {
  ::setenv("TAVELUND_DEVICE_TOKEN", token_.c_str(), 1);
  auto deployed = Deploy("", "bunsu");
  ::unsetenv("TAVELUND_DEVICE_TOKEN");
  EXPECT_TRUE(deployed.value.Published) << deployed.value.Message << deployed.error.message();
}

TEST_F(PlatformDeployTest, AnInspectionRefusalIsAResultAndTheRefusal) {
  WriteText(root_ / "dist" / "key.js", "const k = 'AKIAABCDEFGHIJKLMNOP';");
  auto deployed = Deploy(token_, "bunsu");
  ASSERT_TRUE(deployed.has_value());
  EXPECT_THAT(deployed.error, IsError(ErrSecretBlocked));
  EXPECT_EQ(deployed.value.Message, deployed.error.message());
  EXPECT_EQ(deployed.value.Target, "tavelund");
  EXPECT_FALSE(deployed.value.Success);
  EXPECT_THAT(Deployments(), IsEmpty());
}

TEST_F(PlatformDeployTest, AMissingAppIsReportedOnlyAfterBuildingAndPacking) {
  fs::remove_all(root_ / "dist");
  WriteText(root_ / "index.html", "<h1>분수 퀴즈</h1>");  // the static copy builds dist from it
  for (const std::vector<std::int64_t>& apps :
       {std::vector<std::int64_t>{}, std::vector<std::int64_t>{0}, std::vector<std::int64_t>{-1},
        std::vector<std::int64_t>{101, 102}}) {
    auto deployed = Deploy(token_, "bunsu", apps);
    EXPECT_FALSE(deployed.has_value());
    EXPECT_THAT(deployed.error, IsError(ErrNoAppChosen));
    EXPECT_TRUE(fs::exists(root_ / "dist" / "index.html")) << "built before the app check";
  }
  EXPECT_THAT(Deployments(), IsEmpty());
}

class CloudAppsTest : public testing::PlatformSimTest {};

TEST_F(CloudAppsTest, ListsTheTeachersOwnApps) {
  auto apps = ListCloudApps(core::Context::Background(), " " + token_ + " ");
  ASSERT_TRUE(apps.has_value());
  EXPECT_FALSE(apps.error) << apps.error.message();
  EXPECT_EQ(json::Write(apps.value),
            R"([{"id":101,"title":"우리 반 퀴즈","slug":"class-quiz"},{"id":102,"title":"받아쓰기 연습","slug":"dictation"}])");
  auto other = ListCloudApps(core::Context::Background(), IssueToken(43));
  EXPECT_EQ(json::Write(other.value), R"([{"id":201,"title":"과학 실험 기록","slug":"science-log"}])");
}

TEST_F(CloudAppsTest, Failures) {
  EXPECT_THAT(ListCloudApps(core::Context::Background(), "nope").error, IsError(ErrInvalidDeviceToken));
  EXPECT_EQ(ListCloudApps(core::Context::Background(), "tvt_unknown").error.message(), "앱 목록 요청 실패 (401)");

  Control("POST", "/fault", R"({"service":"apps","status":302,"times":1,"location":"https://classroom.oskaro.test/hooks/apps"})");
  EXPECT_EQ(ListCloudApps(core::Context::Background(), token_).error.message(), "앱 목록 요청 실패 (302)");
  EXPECT_THAT(Deliveries(), IsEmpty()) << "the redirect is not followed";

  Control("POST", "/fault", R"({"service":"apps","status":200,"times":1,"body":"{\"apps\":[{\"id\":7,\"title\":\"a\",\"slug\":\"a\"}],\"x\":"})");
  auto broken = ListCloudApps(core::Context::Background(), token_);
  EXPECT_TRUE(broken.error) << "a reply cut short does not decode";

  const std::string huge = R"({"apps":[],"pad":")" + std::string(1 << 20, 'x') + R"("})";
  Control("POST", "/fault", R"({"service":"apps","status":200,"times":1,"body":)" + json::Write(huge) + "}");
  EXPECT_THAT(ListCloudApps(core::Context::Background(), token_).error, IsError(core::ErrHttpBodyTooLarge));
}

}  // namespace
}  // namespace tavelund::deploy
