/*
 * Checks what listDeployments answers, from JSON payload to JSON reply, over a deployment store on
 * disk. The tests write through store_ or straight into its file, and the module reads through a
 * pointer to that same store. A fixed clock makes the timestamps predictable, so whole replies can
 * be compared as text. A bad payload and a store file with too new a version are expected to come
 * back as errors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/time.h"
#include "kernel/errors.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "support/error_matchers.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using test_support::IsError;

// Members are destroyed in reverse order, so kernel_ goes first while store_, to which its module
// was given a plain pointer, is still alive; now_ is declared before the store whose clock reads
// it. Keep this order.
class ListDeploymentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json", test_support::TestHome() / "TavelundProjects",
        nullptr);
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry, PreviewSetup{}, &store_)));
  }
  core::Partial<std::string> Call(std::string_view payload) {
    return kernel_.Invoke(core::Context::Background(), "workspace", "listDeployments", payload);
  }
  static deploy::DeployResult Published(std::int64_t seq) {
    return {.Success = true, .Published = true, .URL = "https://apps.example/quiz/", .Target = "tavelund",
            .Message = "ok", .AppID = 101, .Seq = seq, .Digest = "sha256:d", .ArtifactSha256 = "ab12"};
  }

  fs::path file_ = test_support::TestHome() / "TavelundEditor" / "deployments.json";
  // 2027-01-15 08:00:00 UTC, the same for both records.
  core::SystemTime now_{std::chrono::seconds(1'800'000'000)};
  deploy::DeploymentStore store_{file_, [this] { return now_; }};
  kernel::ModuleRegistry kernel_;
};

TEST_F(ListDeploymentsTest, GivesTheProjectsDeploymentsNewestFirstWithTheirMarketState) {
  EXPECT_EQ(Call(R"({"slug":"quiz"})").value, R"({"deployments":[]})");
  // Both records get the same deployedAt, so the newest-first order expected below cannot come
  // from the time alone.
  for (std::int64_t seq : {1, 2}) {
    const deploy::DeployResult r = Published(seq);
    ASSERT_FALSE(store_.Record("quiz", &r));
  }
  // Addresses the record by slug, app and seq, so only seq 1 gains a market entry, keyed by the
  // account.
  ASSERT_TRUE(store_.UpdateRegistration("quiz", 101, 1, "t@school.kr", [](auto) {
    return core::Result<std::optional<deploy::MarketRegistration>>(deploy::MarketRegistration{
        .State = "submitted", .SubmissionID = "sub-1", .Size = 10, .Receipt = {R"({"status":"pending"})"}});
  }));

  auto listed = Call(R"({"slug":"quiz"})");
  ASSERT_FALSE(listed.error) << listed.error.message();
  const std::string at = core::FormatRFC3339(now_);
  EXPECT_EQ(listed.value,
            R"({"deployments":[)"
            R"({"slug":"quiz","appId":101,"seq":2,"digest":"sha256:d","artifactSha256":"ab12","url":"https://apps.example/quiz/","deployedAt":")" +
                at + R"("},)"
                     R"({"slug":"quiz","appId":101,"seq":1,"digest":"sha256:d","artifactSha256":"ab12","url":"https://apps.example/quiz/","deployedAt":")" +
                at +
                R"(","market":{"t@school.kr":{"state":"submitted","submissionId":"sub-1","requestId":"","artifactId":"",)"
                R"("artifactSha256":"","fileName":"","size":10,"updatedAt":")" +
                at + R"(","receipt":{"status":"pending"}}}}]})");
  EXPECT_EQ(Call(R"({"slug":"other"})").value, R"({"deployments":[]})");
}

TEST_F(ListDeploymentsTest, PayloadAndStoreErrorsComeThrough) {
  EXPECT_THAT(Call(R"({"slug":"quiz","appId":1})").error, IsError(kernel::ErrInvalidPayload));
  ASSERT_FALSE(core::MakeDirs(file_.parent_path()));
  // The store object is older than this file, so the refusal shows that List reads the disk when
  // called.
  ASSERT_FALSE(core::WriteWholeFile(file_, R"({"version":2})"));
  auto refused = Call(R"({"slug":"quiz"})");
  EXPECT_THAT(refused.error, IsError(deploy::ErrDeploymentStoreTooNew));
  EXPECT_EQ(refused.value, "");
}

}  // namespace
}  // namespace tavelund::modules::workspace
