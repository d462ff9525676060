// deployProject and listCloudApps as the interface calls them, against the platform simulator:
// the target chosen from the payload, and a published platform deploy remembered in the
// deployment store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "builder/errors.h"
#include "core/files.h"
#include "deploy/package.h"
#include "deploy/testing/read_zip.h"
#include "workspace/copyright/file_hash.h"
#include "deploy/deployment_store.h"
#include "deploy/device_token.h"
#include "deploy/testing/platform_sim.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "support/error_matchers.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using test_support::IsError;
using test_support::WriteText;

// Deploys a small project through the kernel to the platform simulator and compares up to three
// views of the same deploy: the JSON answer, what the simulator received, and what the deployment
// store remembers. The project starts with its build output in place, so a deploy builds nothing
// unless a test removes that output or edits a source. Tests that expect a refusal also check that
// nothing was sent or recorded. The text below must equal, character for character, the note the
// handler appends when recording fails.
constexpr std::string_view kNotRecorded =
    " (마켓 등록에 쓸 배포 기록을 저장하지 못했습니다. 다시 배포하면 등록할 수 있습니다.)";

class DeployOperationsTest : public deploy::testing::PlatformSimTest {
 protected:
  void SetUp() override {
    // The simulator's own setup comes first; the tests use its token and its list of deployments.
    PlatformSimTest::SetUp();
    // Writes the page straight into dist, with no source page in the project root. That is the
    // finished output a plain deploy sends without building.
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json",
        test_support::TestHome() / "TavelundProjects",
        [](const std::string& dir, const std::string&, const std::string&, const std::string&) {
          if (core::Error err = core::MakeDirs(fs::path(dir) / "dist")) return err;
          return core::WriteWholeFile(fs::path(dir) / "dist" / "index.html", "<h1>분수</h1>");
        });
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry)));
    auto created = Call("createProject", R"({"name":"분수","slug":"bunsu","template":"web-static"})");
    ASSERT_FALSE(created.error) << created.error.message();
  }
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload) {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }
  // The extra text lands just before the closing brace, so it must start with a comma, as in
  // ,"target":"tavelund". Left empty, the payload has no target and the platform is chosen.
  core::Partial<std::string> DeployToPlatform(std::string_view extra = "") {
    return Call("deployProject", R"({"slug":"bunsu","appId":101,"deviceToken":")" + token_ + "\"" +
                                     std::string(extra) + "}");
  }
  static std::vector<deploy::DeploymentRecord> Recorded() {
    auto records = deploy::DefaultDeploymentStore().List("bunsu");
    // A store that cannot be read fails the test here. The empty list returned after it would
    // otherwise satisfy a test that expects no records.
    EXPECT_TRUE(records) << records.error().message();
    return records.value_or(std::vector<deploy::DeploymentRecord>{});
  }

  kernel::ModuleRegistry kernel_;
};

TEST_F(DeployOperationsTest, TheTargetIsMatchedExactly) {
  // Wrong case, a trailing space and an unknown name are all refused: the target is neither
  // trimmed nor lowercased. The token and app number are valid, so the target alone is at fault.
  for (const std::string target : {"Git", "TAVELUND", "webhook ", "ftp"}) {
    auto answer = DeployToPlatform(R"(,"target":")" + target + "\"");
    EXPECT_EQ(answer.error.message(), "지원하지 않는 배포 대상입니다: " + target);
    EXPECT_EQ(answer.value, "");
  }
  EXPECT_THAT(Deployments(), IsEmpty());
}

TEST_F(DeployOperationsTest, APublishedPlatformDeployIsRecorded) {
  // The first round leaves the target out and the second names it; both must give the same answer.
  // The deploys add up: seq 1 with one record, then seq 2 with two.
  for (const std::string extra : {"", R"(,"target":"tavelund")"}) {
    auto answer = DeployToPlatform(extra);
    ASSERT_FALSE(answer.error) << answer.error.message();
    const auto sent = Deployments().back();
    EXPECT_EQ(answer.value,
              R"({"success":true,"published":true,"url":"https://platform.tavelund.test/apps/class-quiz/","target":"tavelund","message":"tavelund 배포가 완료되었습니다.","appId":101,"seq":)" +
                  std::to_string(sent.seq) + R"(,"digest":")" + sent.digest + R"(","artifactSha256":")" +
                  sent.artifactSha256 + R"("})");
    const auto records = Recorded();
    ASSERT_THAT(records, SizeIs(sent.seq));
    // The list has the newest record first, so after the second round the front one carries seq 2.
    EXPECT_EQ(records.front().AppID, 101);
    EXPECT_EQ(records.front().Seq, sent.seq);
    EXPECT_EQ(records.front().ArtifactSha256, sent.artifactSha256);
    EXPECT_EQ(records.front().URL, sent.url);
  }
}

TEST_F(DeployOperationsTest, AnEditSavedAfterADeployIsInTheNextOne) {
  const fs::path project = test_support::TestHome() / "TavelundProjects" / "bunsu";
  // With the prepared output gone, the deploy has to build from the page written next, and it
  // gives "no-output" as the reason.
  fs::remove_all(project / "dist");
  WriteText(project / "index.html", "<h1>분수 퀴즈</h1>");
  auto first = DeployToPlatform();
  ASSERT_FALSE(first.error) << first.error.message();
  EXPECT_THAT(first.value, HasSubstr(R"("build":{"ran":true,"reason":"no-output",)"));

  // Now there is output, but the page is newer than it. The reason changes to "source-newer" and
  // the message names the file.
  WriteText(project / "index.html", "<h1>분수 퀴즈 (2차시)</h1>");
  auto second = DeployToPlatform();
  ASSERT_FALSE(second.error) << second.error.message();
  EXPECT_THAT(second.value, HasSubstr(R"("build":{"ran":true,"reason":"source-newer",)"));
  EXPECT_THAT(second.value, HasSubstr("index.html)이 있어 다시 빌드합니다"));

  const auto sent = Deployments();
  ASSERT_THAT(sent, SizeIs(2));
  EXPECT_EQ(sent[1].seq, 2);
  // Different hashes show that the second deploy did not send the first archive again.
  EXPECT_NE(sent[1].artifactSha256, sent[0].artifactSha256);
  // What the platform received is the archive of the edited page, byte for byte.
  core::Result<std::string> archive = deploy::PackageDistToZip(project.string());
  ASSERT_TRUE(archive) << archive.error().message();
  // Packing the same output again has to give identical bytes, or this hash could not match the
  // one the platform received.
  EXPECT_EQ(tavelund::workspace::copyright::CalculateFileHash(*archive), sent[1].artifactSha256);
  // Without this flag, an archive lacking index.html would pass, since the check in the loop would
  // never run.
  bool found = false;
  for (const auto& entry : deploy::testing::ReadZip(*archive)) {
    if (entry.name == "index.html") {
      found = true;
      EXPECT_EQ(entry.content, "<h1>분수 퀴즈 (2차시)</h1>");
    }
  }
  EXPECT_TRUE(found);

  // Nothing changed since: the third deploy sends the very same archive without building.
  auto third = DeployToPlatform();
  ASSERT_FALSE(third.error) << third.error.message();
  // The "build" key appears in the answer only when the deploy ran a build.
  EXPECT_THAT(third.value, ::testing::Not(HasSubstr(R"("build")")));
  EXPECT_EQ(Deployments().back().artifactSha256, sent[1].artifactSha256);
}

TEST_F(DeployOperationsTest, AFailedAutomaticBuildShowsTheProgramsOwnWords) {
  const fs::path project = test_support::TestHome() / "TavelundProjects" / "bunsu";
  fs::remove_all(project / "dist");
  // The script prints a line and then exits with a failure. The printed words must reach the
  // answer, not just the exit status.
  WriteText(project / "package.json", R"({"scripts":{"build":"node -e \"console.log('단계 1');process.exit(3)\""}})");
  auto failed = DeployToPlatform();
  EXPECT_THAT(failed.error, IsError(builder::ErrBuildFailed));
  // The text says that the automatic build failed, while the error still matches ErrBuildFailed,
  // as it does for a build started by hand.
  EXPECT_THAT(failed.error.message(), StartsWith("배포 전 자동 빌드 실패: exit status "));
  EXPECT_THAT(failed.value, HasSubstr(R"("failure":{"code":"build-failed","explanation":)"));
  EXPECT_THAT(failed.value, HasSubstr(R"("outputTail":")"));
  EXPECT_THAT(failed.value, HasSubstr("단계 1"));
  // The failed build stops the deploy before anything reaches the platform.
  EXPECT_THAT(Deployments(), IsEmpty());
}

TEST_F(DeployOperationsTest, AnUnpublishedDeployIsNotRecorded) {
  // The simulator answers one deploy with status 200 and a body that says it was not published.
  // The body is JSON inside JSON, hence the escaped quotes.
  Control("POST", "/fault", R"({"service":"deploy","status":200,"times":1,"body":"{\"published\":false,\"reason\":\"검토 중\"}"})");
  auto answer = DeployToPlatform();
  // Not being published is a result, not an error: success is false and the platform's reason ends
  // the message.
  EXPECT_FALSE(answer.error);
  EXPECT_EQ(answer.value,
            R"({"success":false,"published":false,"target":"tavelund","message":"tavelund 배포가 게시되지 않았습니다: 검토 중"})");
  EXPECT_THAT(Recorded(), IsEmpty());
}

TEST_F(DeployOperationsTest, AFailedRecordIsOnlyNotedInTheMessage) {
  // A folder where the store's lock file should be: the deploy still counts, the record is lost.
  const fs::path store = deploy::DefaultDeploymentStore().path();
  ASSERT_FALSE(store.empty());
  const fs::path lock = store.string() + ".lock";
  fs::remove(lock);  // an earlier test in this process may have left the real one
  // Creates the lock path as a folder with another inside it. Being non-empty, it cannot be
  // removed like a plain leftover file.
  ASSERT_FALSE(core::MakeDirs(lock / "blocked"));
  auto answer = DeployToPlatform();
  EXPECT_FALSE(answer.error) << answer.error.message();
  EXPECT_THAT(answer.value, StartsWith(R"({"success":true,"published":true,)"));
  EXPECT_THAT(answer.value,
              HasSubstr(R"("message":"tavelund 배포가 완료되었습니다.)" + std::string(kNotRecorded) + "\""));
  // The platform received the deploy once; losing the record neither undoes nor repeats it.
  EXPECT_THAT(Deployments(), SizeIs(1));
  // Clears the way before the store is read, and for later tests in this process that use the same
  // path.
  fs::remove_all(lock);
  EXPECT_THAT(Recorded(), IsEmpty());
}

TEST_F(DeployOperationsTest, OtherTargetsAnswerResultAndErrorAsTheyCome) {
  // The simulator's webhook will answer 404. A reply with a failing status counts as a completed
  // call, so the answer has success false and no error.
  Control("POST", "/webhook", R"({"status":404})");
  auto hook = Call("deployProject",
                   R"({"slug":"bunsu","target":"webhook","appId":0,"webhookUrl":"https://classroom.oskaro.test/hooks/a"})");
  EXPECT_FALSE(hook.error);
  EXPECT_EQ(hook.value, R"({"success":false,"published":false,"target":"webhook","message":"웹훅 응답 코드: 404"})");

  // A push refused after inspection: the result text and the error together.
  auto push = Call("deployProject", R"({"slug":"bunsu","target":"git","appId":0,"gitRemote":"origin","gitBranch":"main"})");
  EXPECT_TRUE(push.error);
  // The result's message is the error's own text, so the interface can show either one.
  EXPECT_EQ(push.value, R"({"success":false,"published":false,"target":"git","message":")" +
                            push.error.message() + "\"}");
  // Neither target adds to the store, which remembers platform deploys alone.
  EXPECT_THAT(Recorded(), IsEmpty());
}

TEST_F(DeployOperationsTest, ListCloudApps) {
  auto apps = Call("listCloudApps", R"({"deviceToken":")" + token_ + "\"}");
  EXPECT_FALSE(apps.error) << apps.error.message();
  EXPECT_EQ(apps.value,
            R"([{"id":101,"title":"우리 반 퀴즈","slug":"class-quiz"},{"id":102,"title":"받아쓰기 연습","slug":"dictation"}])");
  // A payload without a token is still readable. The listing itself refuses it, and the text is
  // empty rather than an empty list.
  auto unlinked = Call("listCloudApps", "{}");
  EXPECT_THAT(unlinked.error, IsError(deploy::ErrInvalidDeviceToken));
  EXPECT_EQ(unlinked.value, "");
}

}  // namespace
}  // namespace tavelund::modules::workspace
