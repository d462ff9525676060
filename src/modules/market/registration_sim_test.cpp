// What getDeploymentRegistration tells the interface, and updateDeploymentSubmission, against the
// simulator.
#include "market/errors.h"
#include "modules/market/testing/sim_test_base.h"
#include "support/error_matchers.h"

namespace tavelund::modules::market::testing {
namespace {

using test_support::IsError;

class RegistrationSimTest : public MarketSimTest {
 protected:
  // Dereferences the stored registration of account 42, so a test must have submitted before
  // calling this or Review.
  std::string SubmissionId() { return sim_->Registration("42")->SubmissionID; }
  // The ASSERT ends only this helper; the calling test runs on after a failure.
  void Review(std::string_view status) {
    ASSERT_FALSE(sim_->Control("/review", R"({"id":")" + SubmissionId() + R"(","status":")" +
                                              std::string(status) + R"("})"));
  }
  core::Partial<std::string> Change(std::string_view action) {
    return Run("updateDeploymentSubmission", sim_->RefPayload(action));
  }
};

// Walks through three stages short of a submission: signed out, signed in with an unknown
// deployment, and signed in with a recorded one.
TEST_F(RegistrationSimTest, BeforeAnySubmission) {
  sim_->SignInAs(std::nullopt);
  json::Value signed_out = Status();
  EXPECT_TRUE(IsNull(signed_out, "receipt"));
  EXPECT_FALSE(Flag(signed_out, "signedIn"));
  EXPECT_FALSE(Flag(signed_out, "recorded"));
  EXPECT_EQ(Get(signed_out, "account"), nullptr);
  // canLink is an optional left out while unset, and it is set only once the deployment record was
  // found; signed out, it must be missing rather than false.
  EXPECT_EQ(Get(signed_out, "canLink"), nullptr);

  sim_->SignInAs("42");
  // Revision 99 has no record. The status call reports that as recorded false and not as an error,
  // and still names the account.
  json::Value unknown = Ok(Run("getDeploymentRegistration", R"({"slug":"quiz","appId":101,"seq":99})"));
  EXPECT_TRUE(Flag(unknown, "signedIn"));
  EXPECT_FALSE(Flag(unknown, "recorded"));
  EXPECT_EQ(Text(unknown, "account"), "42");

  json::Value fresh = Status();
  EXPECT_TRUE(Flag(fresh, "recorded"));
  EXPECT_TRUE(IsNull(fresh, "receipt"));
  EXPECT_FALSE(Flag(fresh, "canLink"));
  // Together with the line above this pins canLink as present and false, which differs from left
  // out.
  EXPECT_NE(Get(fresh, "canLink"), nullptr);
  EXPECT_THAT(Change("link").error, IsError(ErrNotSubmittedYet));
  // Everything so far, the refused link included, must be answered without a single request to the
  // relay.
  EXPECT_EQ(sim_->relay().Log().size(), 0u);
}

// Submits once and then moves the same entry through the review states; only the two that send the
// work back to the teacher allow resubmitting.
TEST_F(RegistrationSimTest, ReviewStatesDecideWhatMayBeOffered) {
  Ok(Submit());
  const struct {
    std::string status;
    bool can_resubmit;
  } cases[] = {{"pending", false}, {"revision_requested", true}, {"rejected", true}, {"approved", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Review(c.status);
    json::Value status = Status();
    EXPECT_EQ(Text(*Get(status, "receipt"), "status"), c.status);
    EXPECT_TRUE(Flag(*Get(status, "receipt"), "deploymentLinked"));
    EXPECT_FALSE(Flag(status, "canLink"));  // linked already
    EXPECT_EQ(Flag(status, "canResubmit"), c.can_resubmit);
    EXPECT_FALSE(Flag(status, "stale"));
  }
  // The refreshed state is what the store now holds.
  EXPECT_THAT(sim_->Registration("42")->Receipt.text, ::testing::HasSubstr("\"approved\""));
}

TEST_F(RegistrationSimTest, AnUnreachableRelayGivesTheStoredReceiptMarkedStale) {
  Ok(Submit());
  Review("rejected");
  // Fails only the fetching of entries, so the rejection set just before cannot reach the client
  // and the receipt kept at submission has to serve.
  ASSERT_FALSE(sim_->Control("/fault", R"({"service":"market-fetch","status":503})"));
  json::Value status = Status();
  EXPECT_TRUE(Flag(status, "stale"));
  EXPECT_EQ(Text(*Get(status, "receipt"), "status"), "pending");  // as stored at submission
  EXPECT_FALSE(Flag(status, "canLink"));
  EXPECT_FALSE(Flag(status, "canResubmit"));
}

TEST_F(RegistrationSimTest, AnEntryTheRelayNoLongerKeepsIsForgottenHere) {
  Ok(Submit());
  ASSERT_FALSE(sim_->Control("/withdraw", R"({"id":")" + SubmissionId() + R"("})"));
  json::Value status = Status();
  EXPECT_TRUE(Flag(status, "withdrawn"));
  EXPECT_TRUE(IsNull(status, "receipt"));
  // The local registration must be gone as well, or the next Submit would be answered as already
  // submitted.
  EXPECT_FALSE(sim_->Registration("42"));
  json::Value again = Ok(Submit());
  EXPECT_FALSE(Flag(again, "alreadySubmitted"));
  // Two entries show that the second submission created a new one instead of reviving the
  // withdrawn one.
  EXPECT_EQ(sim_->Submissions().size(), 2u);
}

TEST_F(RegistrationSimTest, AnEntrySubmittedWithoutItsLinkCanBeLinkedLater) {
  // The fault applies once: the attestation during Submit fails, and the one needed for linking
  // later succeeds.
  ASSERT_FALSE(sim_->Control("/fault", R"({"service":"attestation","status":503,"times":1})"));
  json::Value submitted = Ok(Submit());
  // A failed attestation does not fail the submission; the entry is made without its link and the
  // receipt carries a notice saying so.
  EXPECT_FALSE(Flag(*Get(submitted, "receipt"), "deploymentLinked"));
  EXPECT_EQ(Text(*Get(submitted, "receipt"), "deploymentNotice"),
            "배포 링크 없이 마켓 등록을 신청했습니다: 타벨룬드가 지금은 배포 증명을 발급하지 않습니다");

  json::Value status = Status();
  EXPECT_TRUE(Flag(status, "canLink"));
  json::Value linked = Ok(Change("link"));
  EXPECT_TRUE(Flag(*Get(linked, "receipt"), "deploymentLinked"));
  EXPECT_EQ(Text(*Get(linked, "receipt"), "fileName"), "quiz.zip");
  EXPECT_EQ(Text(linked, "account"), "42");
  EXPECT_FALSE(Flag(Status(), "canLink"));
  const std::vector<json::Value> entries = sim_->Submissions();
  // Linking updates the existing entry, so there is still one.
  ASSERT_EQ(entries.size(), 1u);
  const json::Value* deployment = Get(*Get(entries[0], "serverVerification"), "deployment");
  ASSERT_NE(deployment, nullptr);
  EXPECT_EQ(Text(*deployment, "appId"), "101");

  EXPECT_EQ(Change("link").error.message(), "이미 이 배포 링크가 연결됐거나 승인된 출품입니다");
}

TEST_F(RegistrationSimTest, ResubmittingIsOnlyForRejectedEntries) {
  Ok(Submit());
  // Counted before the refused call and compared after it, to show that a pending entry is turned
  // down before anything is posted to the relay.
  const std::size_t posts = sim_->relay().Count("POST market-submissions");
  EXPECT_EQ(Change("resubmit").error.message(),
            "반려되거나 수정 요청을 받은 출품만 다시 신청할 수 있습니다");
  EXPECT_EQ(sim_->relay().Count("POST market-submissions"), posts);

  Review("revision_requested");
  json::Value resubmitted = Ok(Change("resubmit"));
  EXPECT_EQ(Text(*Get(resubmitted, "receipt"), "status"), "pending");
  EXPECT_EQ(Text(sim_->Submissions().at(0), "status"), "pending");
  // Resubmitting puts the same entry back to pending and adds no second one.
  EXPECT_EQ(sim_->Submissions().size(), 1u);
}

TEST_F(RegistrationSimTest, AnEntryChangedOnTheRelayMeanwhileStopsTheUpdate) {
  Ok(Submit());
  Review("revision_requested");
  // The reviewer acts between the client's look-up and its update: the relay refuses the update
  // with its own precondition answer.
  const std::string review = R"({"id":")" + SubmissionId() + R"(","status":"rejected"})";
  // The hook runs ahead of the relay's own handling. It changes the entry to rejected when the
  // client's post arrives, and returning nullopt then lets that post be handled normally, now
  // against a changed entry.
  sim_->relay().SetBefore([this, review](const core::HttpRequest& r) -> std::optional<core::Result<core::HttpResponse>> {
    if (r.method == "POST" && r.url.find("market-submissions") != std::string::npos) {
      EXPECT_FALSE(sim_->Control("/review", review));
    }
    return std::nullopt;
  });
  EXPECT_THAT(Change("resubmit").error, IsError(tavelund::market::ErrSubmissionChanged));
  sim_->relay().SetBefore(nullptr);
  // The reviewer's decision stands; had the refused update gone through, the status would read
  // pending.
  EXPECT_EQ(Text(sim_->Submissions().at(0), "status"), "rejected");
}

TEST_F(RegistrationSimTest, RequestsThatNameNoDeploymentAreRefused) {
  // With a submission in place, the refusals below cannot be mistaken for ErrNotSubmittedYet.
  Ok(Submit());
  // In turn: an action other than link or resubmit, an app id of 0, text that is not JSON, and an
  // app id given as a string, which is not converted to a number.
  for (const std::string& payload :
       {sim_->RefPayload("publish"), std::string(R"({"slug":"quiz","appId":0,"seq":1,"action":"link"})"),
        std::string("not json"), std::string(R"({"slug":"quiz","appId":"101","seq":1,"action":"link"})")}) {
    EXPECT_THAT(Run("updateDeploymentSubmission", payload).error, IsError(ErrInvalidDeploymentRef))
        << payload;
  }
  for (const std::string& payload :
       {std::string(R"({"slug":"quiz","appId":101,"seq":0})"), std::string("[]"), std::string("")}) {
    EXPECT_THAT(Run("getDeploymentRegistration", payload).error, IsError(ErrInvalidDeploymentRef))
        << payload;
  }
  // A deployment that is present but not valid is refused; it is not treated as a submission
  // without a deployment.
  EXPECT_THAT(Run("submitProject", R"({"slug":"quiz","title":"t","deployment":{"appId":0,"seq":1}})").error,
              IsError(ErrInvalidDeploymentRef));
  EXPECT_EQ(Run("submitProject", R"({"slug":"quiz","title":"t","copyright":"mine"})").error.message(),
            "출품 요청을 읽지 못했습니다");
}

}  // namespace
}  // namespace tavelund::modules::market::testing
