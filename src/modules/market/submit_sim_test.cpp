// Submitting a deployment through the module against the simulator: however a submission is
// interrupted and retried, the relay ends up with exactly one entry.
#include <atomic>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "market/errors.h"
#include "modules/market/testing/sim_test_base.h"
#include "support/error_matchers.h"

namespace tavelund::modules::market::testing {
namespace {

using test_support::IsError;

// Arms `client` to stop the first request matching "METHOD path" once: before it is sent, or
// after the simulator answered it (the answer is then lost on the way back).
enum class When { kBeforeSending, kAfterAnswer };
// Installs the hook in one of the client's two slots, replacing what was there and leaving the
// other slot alone. The hook stays installed after it has fired, so a test clears it with
// SetBefore(nullptr) or SetAfter(nullptr). `also` runs just before the error is returned, at a
// moment when the client holds no lock.
void StopOnce(SteppedClient& client, std::string entry, When when,
              std::function<void()> also = nullptr) {
  // Do copies the hook for every request, so the flag is shared between the copies; a flag held by
  // value would be fresh in each copy and stop every matching request.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto matches = [entry, done](const core::HttpRequest& r) {
    const std::size_t relay = r.url.find("/relay/");
    // Skips the 7 characters of "/relay/" and then cuts the query, so
    // ".../relay/market-submissions?x=1" becomes "market-submissions". SteppedClient::Do logs
    // paths by the same rule, so an entry is spelled alike here and in Count.
    std::string path = relay == std::string::npos ? r.url : r.url.substr(relay + 7);
    if (const std::size_t q = path.find('?'); q != std::string::npos) path.resize(q);
    // The comparison comes first: a request that does not match must not use up the single shot.
    return r.method + " " + path == entry && !done->exchange(true);
  };
  if (when == When::kBeforeSending) {
    client.SetBefore([matches, also](const core::HttpRequest& r)
                         -> std::optional<core::Result<core::HttpResponse>> {
      if (!matches(r)) return std::nullopt;
      if (also) also();
      return core::Result<core::HttpResponse>(ConnectionLost());
    });
  } else {
    client.SetAfter([matches, also](const core::HttpRequest& r, const core::Result<core::HttpResponse>&)
                        -> std::optional<core::Result<core::HttpResponse>> {
      if (!matches(r)) return std::nullopt;
      if (also) also();
      return core::Result<core::HttpResponse>(ConnectionLost());
    });
  }
}

// The second Submit is answered from the stored registration, without a request through the relay
// client.
TEST_F(MarketSimTest, ASubmittedDeploymentIsLinkedRecordedAndNotSentAgain) {
  json::Value answer = Ok(Submit());
  EXPECT_TRUE(Flag(answer, "success"));
  EXPECT_EQ(Text(answer, "account"), "42");
  const json::Value& receipt = *Get(answer, "receipt");
  EXPECT_TRUE(Flag(receipt, "deploymentLinked"));
  EXPECT_EQ(Get(receipt, "deploymentNotice"), nullptr);
  EXPECT_EQ(Text(receipt, "sha256"), sim_->archive_sha256());
  EXPECT_EQ(Text(receipt, "fileName"), "quiz.zip");

  std::vector<json::Value> entries = sim_->Submissions();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Text(entries[0], "id"), Text(receipt, "submissionId"));
  EXPECT_EQ(Text(entries[0], "title"), "우리 반 퀴즈");
  // Ties the entry to the very revision that Start deployed, not just to the app.
  EXPECT_EQ(Text(*Get(*Get(entries[0], "serverVerification"), "deployment"), "seq"),
            std::to_string(sim_->seq()));
  std::optional<deploy::MarketRegistration> stored = sim_->Registration("42");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->State, "submitted");
  EXPECT_EQ(stored->SubmissionID, Text(receipt, "submissionId"));

  // Taken after the first submission, so that an equal count later shows the second one sent
  // nothing. Do logs stopped requests too, so even an attempt would show.
  const std::size_t requests = sim_->relay().Log().size();
  json::Value again = Ok(Submit());
  EXPECT_TRUE(Flag(again, "alreadySubmitted"));
  EXPECT_EQ(Text(*Get(again, "receipt"), "submissionId"), Text(receipt, "submissionId"));
  EXPECT_EQ(sim_->relay().Log().size(), requests);
  EXPECT_EQ(sim_->Submissions().size(), 1u);
}

TEST_F(MarketSimTest, RetriesAfterAStopAtAnyStepNeverCreateASecondEntry) {
  // `arm` takes the simulator as an argument because the table is built before Restart prepares
  // the one the case runs against.
  struct Case {
    std::string name;
    std::function<void(MarketSim&)> arm;
    bool fresh_process;  // retry from a new module, as another editor process would
  };
  const Case cases[] = {
      {"upload never sent",
       [](MarketSim& s) { StopOnce(s.relay(), "POST market-artifacts", When::kBeforeSending); }, false},
      {"upload stored, answer lost",
       [](MarketSim& s) { StopOnce(s.relay(), "POST market-artifacts", When::kAfterAnswer); }, false},
      {"signed out after the plan was stored",
       [](MarketSim& s) {
         // By this step the upload is already answered and stored. The sign-out happens inside the
         // stopped request, so the submission loses both its nonce and its session at once.
         StopOnce(s.relay(), "POST deployment-nonce", When::kBeforeSending,
                  [&s] { s.SignInAs(std::nullopt); });
       },
       false},
      {"post never sent",
       [](MarketSim& s) { StopOnce(s.relay(), "POST market-submissions", When::kBeforeSending); }, false},
      {"post refused by the relay",
       [](MarketSim& s) {
         // Control gives an empty error on success, hence ASSERT_FALSE. In a lambda a failed
         // ASSERT leaves the lambda, not the test. The fault lasts for one request, so the retry
         // gets through.
         ASSERT_FALSE(s.Control("/fault", R"({"service":"market-submissions","status":503,"times":1})"));
       },
       false},
      {"post stored, answer lost",
       [](MarketSim& s) { StopOnce(s.relay(), "POST market-submissions", When::kAfterAnswer); }, false},
      {"post stored, answer lost, retried by another process",
       [](MarketSim& s) { StopOnce(s.relay(), "POST market-submissions", When::kAfterAnswer); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a clean start, since the counts below expect a single entry per case. It
    // comes before arming, so that the hook lands on the client this case uses.
    Restart(c.name);
    c.arm(*sim_);
    core::Partial<std::string> first = Submit();
    ASSERT_TRUE(first.error);
    // The loop does not know which slot the case used, so both are cleared; the sign-in below
    // likewise matters just for the case that signed out.
    sim_->relay().SetBefore(nullptr);
    sim_->relay().SetAfter(nullptr);
    sim_->SignInAs("42");
    // A pending registration exists even when the upload was never sent: the submission's ids are
    // settled before the first request, and the retry has to reuse them.
    std::optional<deploy::MarketRegistration> pending = sim_->Registration("42");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->State, "pending");
    // None when the post did not reach the relay or was refused, one when just its answer was
    // lost.
    EXPECT_LE(sim_->Submissions().size(), 1u);

    // The new module works on the same store, so whatever the retry knows of the first attempt
    // comes from the recorded registration and not from the old module's memory.
    if (c.fresh_process) module_ = sim_->NewMarketModule();
    json::Value answer = Ok(Submit());
    EXPECT_EQ(Text(*Get(answer, "receipt"), "submissionId"), pending->SubmissionID);
    std::vector<json::Value> entries = sim_->Submissions();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Text(entries[0], "id"), pending->SubmissionID);
    // The request id must match as well as the entry id: both come from the registration written
    // before the first attempt.
    EXPECT_EQ(Text(entries[0], "submissionRequestId"), pending->RequestID);
    EXPECT_EQ(sim_->Registration("42")->State, "submitted");
  }
}

TEST_F(MarketSimTest, AConflictIsSettledByLookingTheEntryUp) {
  // The relay stored the entry but the answer was lost, and the stored artifact is gone from
  // this machine's record: the retry uploads anew, posts, meets 409 and finds the entry.
  StopOnce(sim_->relay(), "POST market-submissions", When::kAfterAnswer);
  ASSERT_TRUE(Submit().error);
  sim_->relay().SetAfter(nullptr);
  // The callback gets the stored registration and returns what replaces it. The failed Submit
  // above left one, so `r` holds a value.
  ASSERT_TRUE(sim_->store().UpdateRegistration(
      "quiz", 101, sim_->seq(), "42",
      [](std::optional<deploy::MarketRegistration> r)
          -> core::Result<std::optional<deploy::MarketRegistration>> {
        // Just the artifact fields are emptied. The state and the ids stay, which is what makes
        // the repeated post collide with the entry already stored.
        r->ArtifactID.clear();
        r->ArtifactSha256.clear();
        r->FileName.clear();
        r->Size = 0;
        return r;
      }));
  json::Value answer = Ok(Submit());
  // The log counts requests whose answer was lost, so the posts are the first attempt and the
  // retry that met 409. The single GET is the lookup that settles the conflict.
  EXPECT_EQ(sim_->relay().Count("GET market-submissions"), 1u);
  EXPECT_EQ(sim_->relay().Count("POST market-submissions"), 2u);
  EXPECT_EQ(sim_->Submissions().size(), 1u);
  EXPECT_EQ(Text(*Get(answer, "receipt"), "submissionId"), sim_->Registration("42")->SubmissionID);

  // A conflict for an entry the relay does not show is uncertain, and the registration stays.
  Restart("uncertain");
  // After Restart the relay has no entry, so the lookup that follows this made-up 409 finds
  // nothing. The body is JSON inside a JSON string, hence the escaped quotes.
  ASSERT_FALSE(sim_->Control(
      "/fault", R"({"service":"market-submissions","status":409,"times":1,"body":"{\"code\":\"idempotency_conflict\"}"})"));
  EXPECT_THAT(Submit().error, IsError(tavelund::market::ErrSubmissionUncertain));
  EXPECT_EQ(sim_->Registration("42")->State, "pending");
  // The fault is used up, so the same pending registration can now be posted normally.
  Ok(Submit());
  EXPECT_EQ(sim_->Submissions().size(), 1u);
}

TEST_F(MarketSimTest, AWithdrawnEntryIsNotSentAgainAndTheNextSubmissionStartsOver) {
  struct Case {
    std::string name;
    bool relay_forgets;  // the relay answers the withdrawn entry as absent
  };
  for (const Case& c : {Case{"relay shows it withdrawn", false}, Case{"relay forgot it", true}}) {
    SCOPED_TRACE(c.name);
    Restart(c.name);
    StopOnce(sim_->relay(), "POST market-submissions", When::kAfterAnswer);
    ASSERT_TRUE(Submit().error);
    sim_->relay().SetAfter(nullptr);
    const std::string first_id = sim_->Registration("42")->SubmissionID;
    // The relay has the entry although the module saw a lost connection, so it can be withdrawn
    // under the id in the registration.
    ASSERT_FALSE(sim_->Control("/withdraw", R"({"id":")" + first_id + R"("})"));
    if (c.relay_forgets) {
      // This fault touches one reading of the entry and does not delete it, which is why both
      // cases count two entries at the end.
      ASSERT_FALSE(sim_->Control("/fault", R"({"service":"market-fetch","status":404,"times":1})"));
    }
    // Starting over takes two submits: this one reports the withdrawal and drops the registration,
    // and the next one, finding none, picks new ids.
    EXPECT_THAT(Submit().error, IsError(tavelund::market::ErrSubmissionWithdrawn));
    EXPECT_FALSE(sim_->Registration("42"));

    json::Value answer = Ok(Submit());
    const std::string second_id = Text(*Get(answer, "receipt"), "submissionId");
    EXPECT_NE(second_id, first_id);
    std::vector<json::Value> entries = sim_->Submissions();
    ASSERT_EQ(entries.size(), 2u);
    // Relies on the simulator listing entries in the order they were stored: the withdrawn one
    // first, its successor second.
    EXPECT_EQ(Text(entries[0], "status"), "withdrawn");
    EXPECT_EQ(Text(entries[1], "id"), second_id);
  }
}

TEST_F(MarketSimTest, ALostArtifactIsUploadedAgainUnderTheSameIds) {
  // The upload succeeds and the post is refused with a code saying the artifact is not this
  // account's, so the stored artifact is of no further use.
  ASSERT_FALSE(sim_->Control(
      "/fault", R"({"service":"market-submissions","status":400,"times":1,"body":"{\"code\":\"artifact_not_owned\"}"})"));
  EXPECT_THAT(Submit().error, IsError(tavelund::market::ErrArtifactLost));
  std::optional<deploy::MarketRegistration> kept = sim_->Registration("42");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->State, "pending");
  // The artifact fields are emptied while the ids are kept, so the next submit uploads again but
  // remains the same submission.
  EXPECT_EQ(kept->ArtifactID, "");
  EXPECT_EQ(kept->FileName, "");

  json::Value answer = Ok(Submit());
  EXPECT_EQ(Text(*Get(answer, "receipt"), "submissionId"), kept->SubmissionID);
  EXPECT_EQ(sim_->relay().Count("POST market-artifacts"), 2u);
  EXPECT_EQ(sim_->Submissions().size(), 1u);
}

TEST_F(MarketSimTest, AnArtifactTheRelayForgotIsUploadedAgainUnderTheSameIds) {
  // The post never arrives; meanwhile the relay drops its uploads, so the retry's stored artifact
  // id meets the relay's own refusal (its nested error shape), not one made up by the test.
  StopOnce(sim_->relay(), "POST market-submissions", When::kBeforeSending);
  ASSERT_TRUE(Submit().error);
  sim_->relay().SetBefore(nullptr);
  const std::string submission_id = sim_->Registration("42")->SubmissionID;
  // The upload was recorded before the post was stopped; without a stored artifact id the next
  // submit would upload anew and not meet the refusal.
  ASSERT_FALSE(sim_->Registration("42")->ArtifactID.empty());
  ASSERT_FALSE(sim_->Control("/artifacts/forget", "{}"));

  EXPECT_THAT(Submit().error, IsError(tavelund::market::ErrArtifactLost));
  EXPECT_EQ(sim_->Registration("42")->ArtifactID, "");
  json::Value answer = Ok(Submit());
  EXPECT_EQ(Text(*Get(answer, "receipt"), "submissionId"), submission_id);
  // Three submits make two uploads: the first uploads, the second reuses the stored id and is
  // refused, the third uploads again.
  EXPECT_EQ(sim_->relay().Count("POST market-artifacts"), 2u);
  std::vector<json::Value> entries = sim_->Submissions();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Text(entries[0], "id"), submission_id);
}

TEST_F(MarketSimTest, TheRelaysOwnRefusalsAreToldInKorean) {
  const struct {
    int status;
    std::string code;
    std::string text;
  } cases[] = {
      {503, "scanner_unavailable", "마켓의 파일 검사 서버가 잠시 멈췄습니다. 잠시 뒤 다시 신청해 주세요"},
      {403, "not_submission_owner", "이 출품을 바꿀 권한이 없습니다"},
  };
  // The cases share one simulator: the second submit continues from what the first refusal left
  // behind, and meets its own fault at the post.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Doubled braces are literal ones for fmt, so the first case sends
    // {"service":"market-submissions","status":503,"times":1,"code":"scanner_unavailable"}.
    ASSERT_FALSE(sim_->Control("/fault", fmt::format(R"({{"service":"market-submissions","status":{},"times":1,"code":"{}"}})",
                                                     c.status, c.code)));
    EXPECT_THAT(Submit().error.message(),
                ::testing::HasSubstr(fmt::format("마켓 요청 실패 ({}): {}", c.status, c.text)));
  }
}

TEST_F(MarketSimTest, AnAccountSwitchMidSubmissionStopsItBeforeAnythingIsSentForTheWrongAccount) {
  // Another teacher signs in while the upload runs; its answer still arrives.
  sim_->relay().SetAfter([this, done = std::make_shared<bool>(false)](
                             const core::HttpRequest& r, const core::Result<core::HttpResponse>&)
                             -> std::optional<core::Result<core::HttpResponse>> {
    // `done` is shared because Do copies the hook for each request; it limits the account switch
    // to the first upload.
    if (!*done && r.url.find("market-artifacts") != std::string::npos) {
      *done = true;
      // The upload has already been answered when the account changes, and returning nullopt below
      // lets that answer through. The module must therefore notice the switch itself, before
      // asking for a nonce.
      sim_->SignInAs("43");
    }
    return std::nullopt;
  });
  EXPECT_THAT(Submit().error, IsError(tavelund::market::ErrAccountChanged));
  EXPECT_EQ(sim_->relay().Count("POST deployment-nonce"), 0u);
  EXPECT_EQ(sim_->relay().Count("POST market-submissions"), 0u);
  EXPECT_TRUE(sim_->Submissions().empty());
  EXPECT_EQ(sim_->Registration("42")->ArtifactID, "");  // the plan was not stored for 43's upload
  EXPECT_FALSE(sim_->Registration("43"));

  sim_->relay().SetAfter(nullptr);
  // With the first teacher back, the same registration is carried on and the entry belongs to 42.
  sim_->SignInAs("42");
  Ok(Submit());
  ASSERT_EQ(sim_->Submissions().size(), 1u);
  EXPECT_EQ(Text(sim_->Submissions()[0], "authorUserId"), "42");
}

TEST_F(MarketSimTest, ASecondSubmitOfTheSameDeploymentWaitsItsTurnButAnotherAccountProceeds) {
  // `entered` tells the test that the first submission has reached its upload, and `release` lets
  // that upload go on. Between the two the submission is certain to be in flight.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto first = std::make_shared<std::atomic<bool>>(true);
  sim_->relay().SetBefore([&, first](const core::HttpRequest& r)
                              -> std::optional<core::Result<core::HttpResponse>> {
    // Lets a single upload in here: setting `entered` twice would throw, and the upload of account
    // 43 must pass without waiting.
    if (r.url.find("market-artifacts") != std::string::npos && first->exchange(false)) {
      entered.set_value();
      // Blocks inside Do, which runs hooks without holding its lock, so other requests and Count
      // still work meanwhile.
      released.wait();
    }
    return std::nullopt;
  });
  // launch::async is required: a deferred call would not start before get(), and the wait below
  // would hang. The account is passed explicitly, so it does not depend on who is signed in.
  auto running = std::async(std::launch::async, [this] { return Run("submitProject", sim_->SubmitPayload(), "42"); });
  entered.get_future().wait();

  // The second submit for 42 is answered at once with an error; it does not block until the first
  // one ends.
  EXPECT_THAT(Run("submitProject", sim_->SubmitPayload(), "42").error, IsError(ErrSubmitInFlight));
  // Compared again after the status call, to show that a submission in flight is reported without
  // looking the entry up at the relay.
  const std::size_t fetches = sim_->relay().Count("GET market-submissions");
  json::Value status = Ok(Run("getDeploymentRegistration", sim_->RefPayload(), "42"));
  EXPECT_TRUE(Flag(status, "inFlight"));
  EXPECT_TRUE(IsNull(status, "receipt"));
  EXPECT_EQ(sim_->relay().Count("GET market-submissions"), fetches);
  // Same project, same deployment, other account: what is in flight is told apart by account, so
  // this one completes while 42 is still held.
  json::Value other = Ok(Run("submitProject", sim_->SubmitPayload(), "43"));
  EXPECT_EQ(Text(other, "account"), "43");

  // Must come before get(), which would otherwise wait forever for the held upload.
  release.set_value();
  core::Partial<std::string> done = running.get();
  json::Value answer = Ok(done);
  EXPECT_EQ(Text(answer, "account"), "42");
  EXPECT_FALSE(Flag(Ok(Run("getDeploymentRegistration", sim_->RefPayload(), "42")), "inFlight"));
  EXPECT_EQ(sim_->Submissions().size(), 2u);
}

TEST_F(MarketSimTest, WithoutADeploymentTheProjectIsSubmittedWithoutBookkeeping) {
  // The payload names no deployment, so there is nothing to keep a registration under: the answer
  // carries no account and the receipt is not linked.
  json::Value answer = Ok(Run("submitProject", R"({"slug":"quiz","title":"퀴즈","pricing":"free"})"));
  EXPECT_TRUE(Flag(answer, "success"));
  EXPECT_EQ(Get(answer, "account"), nullptr);
  EXPECT_FALSE(Flag(*Get(answer, "receipt"), "deploymentLinked"));
  EXPECT_EQ(sim_->Submissions().size(), 1u);
  EXPECT_FALSE(sim_->Registration("42"));
}

}  // namespace
}  // namespace tavelund::modules::market::testing
