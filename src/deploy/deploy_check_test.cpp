/*
 * Pins how inspection errors become deploy verdicts, first by passing hand-built errors straight
 * to ClassifyInspection, then by running CheckDeploy on a real folder. The second test checks one
 * project twice, so its link must be created only after the clean result has been taken.
 */
#include "deploy/deploy_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "deploy/errors.h"
#include "deploy/inspect.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "workspace/copyright/errors.h"
#include "workspace/copyright/tree_walk.h"

namespace tavelund::deploy {
namespace {

namespace fs = std::filesystem;

TEST(ClassifyInspectionTest, ReasonFollowsTheSentinelThroughWrapping) {
  struct Case {
    core::Error err;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {core::Errorf("{}: x", ErrStudentIdentifierBlocked), "student"},
      {core::Errorf("{}: x", ErrSecretBlocked), "secret"},
      {core::Errorf("{} (제한 1, 미확인 0, 검토 0)", ErrRestrictedAssetBlocked), "restricted"},
      {ErrNothingToInspect, "empty"},
      {FileTooLargeError("media/big.mp4", std::uint64_t{60} << 20), "too_large"},
      {workspace::copyright::UnsupportedArtifactError("/p/dist/fifo"), "unsupported"},
      {core::Errorf("저작권 검사를 완료하지 못했습니다: 매니페스트 해시 계산 실패: {}",
                    workspace::copyright::SymlinkArtifactError("/p/src/l")),
       "unsupported"},
      {core::Error::New("open /p: permission denied"), "failed"},
      // Same text, other identity: only the sentinel counts.
      {core::Error::New(ErrSecretBlocked.message()), "failed"},
  };
  for (const Case& c : cases) {
    // The expectations below don't stop the loop, so the trace tells which case failed.
    SCOPED_TRACE(c.err.message());
    const DeployVerdict verdict = ClassifyInspection(c.err);
    EXPECT_FALSE(verdict.ok);
    EXPECT_EQ(verdict.reason, c.reason);
    EXPECT_EQ(verdict.message, c.err.message());
  }
  // An empty error means success. Reason and message are still written as empty strings because
  // JsonFields doesn't omit them.
  EXPECT_EQ(json::Write(ClassifyInspection({})), R"({"ok":true,"reason":"","message":""})");
}

TEST(CheckDeployTest, StatusAndVerdictTogether) {
  const fs::path root = test_support::TestHome() / "p";
  test_support::WriteText(root / "dist" / "index.html", "<p>hi</p>");
  const DeployCheck ok = CheckDeploy(root.string());
  ASSERT_TRUE(ok.copyright);
  EXPECT_EQ(ok.copyright->Status, "clean");
  EXPECT_TRUE(ok.verdict.ok);

  fs::create_symlink("/etc", root / "etc");
  const std::string refused = json::Write(CheckDeploy(root.string()));
  // Only the prefix is compared, since the message and the findings follow it.
  EXPECT_THAT(refused, ::testing::StartsWith(R"({"copyright":null,"verdict":{"ok":false,"reason":"unsupported",)"));
}

}  // namespace
}  // namespace tavelund::deploy
