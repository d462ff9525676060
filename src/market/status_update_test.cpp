// FetchMine and Update against a scripted relay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_value.h"
#include "market/errors.h"
#include "market/submitter.h"
#include "market/testing/scripted_relay.h"
#include "support/error_matchers.h"

namespace tavelund::market {
namespace {

using testing::Reply;
using testing::ScriptedRelay;
using test_support::IsError;

// Returns null for an absent key, which the tests use to prove that a member was not sent.
const json::Value* Member(const json::Value& object, std::string_view key) {
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// Puts a Submitter in front of a relay whose GET and POST answers are plain fields. A test sets
// the status and body fields and then calls the client. The handlers read the fields when a
// request arrives, so a test can change the answers between calls without building a new relay.
class StatusTest : public ::testing::Test {
 protected:
  StatusTest() {
    relay_ = std::make_shared<ScriptedRelay>([this](const core::HttpRequest& r) {
      if (r.method == "GET") return Reply(fetch_status_, fetch_body_);
      // The nonce request is also a POST, so it is told apart by its URL before the general answer
      // for posted records.
      if (r.url.find("deployment-nonce") != std::string::npos) {
        return Reply(200, R"({"nonce":"nonce-0123456789abcdef"})");
      }
      return Reply(post_status_, post_body_);
    });
    submitter_.BaseURL = "https://auth.test";
    submitter_.HTTPClient = relay_;
    submitter_.SessionOf = [this](const core::Context&) { return session_; };
    // A fixed clock keeps times in the posted records the same on each run.
    submitter_.Now = [] { return core::SystemTime(std::chrono::seconds(1'800'000'000)); };
  }

  // Nonce requests are POSTs too, so the path is checked as well and only submission records are
  // parsed.
  std::vector<json::Value> Posts() const {
    std::vector<json::Value> posts;
    for (const auto& r : relay_->requests()) {
      if (r.method == "POST" && r.url.find("market-submissions") != std::string::npos) {
        posts.push_back(*json::Parse(r.body));
      }
    }
    return posts;
  }

  std::shared_ptr<ScriptedRelay> relay_;
  int fetch_status_ = 200;
  std::string fetch_body_;
  int post_status_ = 200;
  // Names neither an artifact nor a digest, so an update's receipt has to take those from
  // elsewhere.
  std::string post_body_ = R"({"success":true,"submission":{"id":"s1","status":"pending"}})";
  // The blanks around the id are deliberate: the author checks below pass only if the client trims
  // it before comparing it with 42.
  std::optional<Session> session_ = Session{.Token = "tok", .UserID = " 42 "};
  Submitter submitter_;
};

// Three groups of answers are told apart. A matching author is accepted as a number or as text,
// even with stray data after the JSON. A different, absent or null author means the entry belongs
// to someone else. A reply that does not clearly describe the requested entry, for example with id
// 1 or "s2" instead of "s1", leaves the state uncertain, which differs from the plain absence a
// 404 reports.
TEST_F(StatusTest, FetchMineReadsOnlyTheTeachersOwnEntry) {
  const struct {
    std::string name;
    int status;
    std::string body;
    core::Error expected;  // empty: found
  } cases[] = {
      {"number author", 200, R"({"success":true,"submission":{"id":"s1","authorUserId":42}})", {}},
      {"text author", 200, R"({"success":true,"submission":{"id":"s1","authorUserId":"42"}})", {}},
      {"trailing data", 200, R"({"success":true,"submission":{"id":"s1","authorUserId":42}} x)", {}},
      {"other author", 200, R"({"success":true,"submission":{"id":"s1","authorUserId":43}})",
       ErrNotSubmissionOwner},
      {"no author", 200, R"({"success":true,"submission":{"id":"s1"}})", ErrNotSubmissionOwner},
      {"null author", 200, R"({"success":true,"submission":{"id":"s1","authorUserId":null}})",
       ErrNotSubmissionOwner},
      {"numeric id", 200, R"({"success":true,"submission":{"id":1,"authorUserId":42}})",
       ErrSubmissionUncertain},
      {"other id", 200, R"({"success":true,"submission":{"id":"s2","authorUserId":42}})",
       ErrSubmissionUncertain},
      {"not success", 200, R"({"success":false,"submission":{"id":"s1","authorUserId":42}})",
       ErrSubmissionUncertain},
      {"no submission", 200, R"({"success":true})", ErrSubmissionUncertain},
      {"not json", 200, "<html>", ErrSubmissionUncertain},
      {"absent", 404, R"({"error":"not_found"})", ErrSubmissionNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fetch_status_ = c.status;
    fetch_body_ = c.body;
    core::Result<RemoteSubmission> remote = submitter_.FetchMine(core::Context::Background(), "s1");
    // An empty Error tests as false, so the rows ending in {} are the ones expected to succeed.
    if (!c.expected) {
      ASSERT_TRUE(remote) << remote.error().message();
      EXPECT_EQ(remote->ID, "s1");
    } else {
      EXPECT_THAT(remote.error(), IsError(c.expected));
    }
  }
  // A server failure is neither absence nor uncertainty: it is passed on with a prefix naming the
  // step that failed.
  fetch_status_ = 500;
  fetch_body_ = "";
  EXPECT_EQ(submitter_.FetchMine(core::Context::Background(), "s1").error().message(),
            "출품 상태 확인 실패: 마켓 요청 실패 (500): 마켓 서버에 문제가 생겼습니다. 잠시 뒤 다시 "
            "신청해 주세요");
}

// A blank id is answered locally as not found, and the request count proves that the relay was
// never asked. In the second half the blank in "a b&c" must become a plus and the ampersand %26,
// since a bare ampersand would end the id parameter after "a b".
TEST_F(StatusTest, FetchMineSendsTheIdEscapedAndABlankIdNothing) {
  const std::size_t before = relay_->requests().size();
  EXPECT_THAT(submitter_.FetchMine(core::Context::Background(), "  ").error(),
              IsError(ErrSubmissionNotFound));
  EXPECT_EQ(relay_->requests().size(), before);
  // The outcome of the next call does not matter, only its URL, so a bare 404 is enough of an
  // answer.
  fetch_status_ = 404;
  (void)submitter_.FetchMine(core::Context::Background(), "a b&c");
  EXPECT_EQ(relay_->requests().back().url,
            "https://auth.test/api/classroom/relay/market-submissions?scope=mine&id=a+b%26c");
}

TEST_F(StatusTest, A404AfterAnAccountSwitchIsTheSwitchNotAnAbsence) {
  fetch_status_ = 404;
  // The account changes while the request is under way, after any check made before sending. The
  // 404 then says nothing about account 42's entry, so the client has to look at the session again
  // before it reports an absence.
  relay_ = std::make_shared<ScriptedRelay>([this](const core::HttpRequest&) {
    session_->UserID = "43";
    return Reply(404, "");
  });
  submitter_.HTTPClient = relay_;
  EXPECT_THAT(submitter_.FetchMine(WithAccount(core::Context::Background(), "42"), "s1").error(),
              IsError(ErrAccountChanged));
}

// The fetched record mixes what the client once wrote with what the relay added. The update has to
// send back the first kind, such as the title, and leave out the second, such as the review
// comment and the download count. The state that was read travels separately under "expected", so
// the relay can refuse the update if the entry has changed in between.
TEST_F(StatusTest, AnUpdateSendsTheClientsMembersBackWithTheExpectedState) {
  fetch_body_ =
      R"({"success":true,"submission":{"id":"s1","authorUserId":42,"status":"revision_requested",)"
      R"("title":"퀴즈","downloads":3,"revenue":0,"artifactId":"a1","reviewComment":"고쳐 주세요",)"
      R"("reviewedAt":"t","submittedAt":"t","submissionRequestId":"r1","submissionRequestDigest":"d",)"
      R"("sourceDeployment":{"appId":101},"serverVerification":{"boundSha256":"ABC"}}})";
  Submitter::UpdateOutcome outcome =
      submitter_.Update(core::Context::Background(), {.SubmissionID = "s1"});
  ASSERT_TRUE(outcome.receipt) << outcome.receipt.error().message();
  ASSERT_TRUE(outcome.remote);
  // The fetched entry says revision_requested, so "pending" can only be the status from the reply
  // to the update.
  EXPECT_EQ(outcome.receipt->status, "pending");
  // The relay's "ABC" comes out in lower case, here and in the expected state below.
  EXPECT_EQ(outcome.receipt->sha256, "abc");
  // The reply to the post names no artifact; this id comes from the record that was fetched.
  EXPECT_EQ(outcome.receipt->artifactId, "a1");
  EXPECT_FALSE(outcome.receipt->deploymentLinked);
  const std::vector<json::Value> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  const json::Value& record = posts[0];
  for (std::string_view gone : {"status", "authorUserId", "artifactId", "downloads", "revenue",
                                "reviewComment", "reviewedAt", "submittedAt", "submissionRequestId",
                                "submissionRequestDigest", "serverVerification"}) {
    EXPECT_EQ(Member(record, gone), nullptr) << gone;
  }
  EXPECT_EQ(Member(record, "title")->text, "퀴즈");
  // No new link was asked for, so the existing one must stay in the record rather than be dropped.
  EXPECT_NE(Member(record, "sourceDeployment"), nullptr);
  EXPECT_TRUE(Member(record, "isUpdate")->boolean);
  const json::Value* expected = Member(record, "expected");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(Member(*expected, "status")->text, "revision_requested");
  EXPECT_EQ(Member(*expected, "artifactSha256")->text, "abc");
}

TEST_F(StatusTest, UpdateRefusals) {
  fetch_body_ = R"({"success":true,"submission":{"id":"s1","authorUserId":42,"status":"pending"}})";
  // The caller's gate sees the remote record and stops the update.
  const core::Error gate = core::Error::New("gate");
  Submitter::UpdateOutcome gated = submitter_.Update(
      core::Context::Background(),
      {.SubmissionID = "s1", .Allowed = [&](const RemoteSubmission&) { return gate; }});
  EXPECT_THAT(gated.receipt.error(), IsError(gate));
  // The fetched record is handed back even though the update was stopped, so a caller can still
  // show the entry's state.
  EXPECT_TRUE(gated.remote.has_value());

  // A link without a bound digest is refused before a nonce is asked for.
  Submitter::UpdateOutcome unbound = submitter_.Update(
      core::Context::Background(),
      {.SubmissionID = "s1", .Deployment = SourceDeployment{.appId = 1, .seq = 1, .artifactSha256 = "abc"},
       .Link = true});
  // The fetched entry has no serverVerification, so there is no digest to compare with the
  // deployment's "abc".
  EXPECT_THAT(unbound.receipt.error(), IsError(ErrDeploymentMismatch));
  EXPECT_TRUE(relay_->RequestsTo("deployment-nonce").empty());

  // precondition_failed means the entry changed, whatever the status.
  for (int status : {409, 412, 400}) {
    post_status_ = status;
    post_body_ = R"({"code":"precondition_failed"})";
    EXPECT_THAT(submitter_.Update(core::Context::Background(), {.SubmissionID = "s1"}).receipt.error(),
                IsError(ErrSubmissionChanged));
  }
  // The relay reports success but for another id, which does not confirm that s1 was updated.
  post_status_ = 200;
  post_body_ = R"({"success":true,"submission":{"id":"other"}})";
  EXPECT_THAT(submitter_.Update(core::Context::Background(), {.SubmissionID = "s1"}).receipt.error(),
              IsError(ErrSubmissionUnconfirmed));
  EXPECT_THAT(submitter_.Update(core::Context::Background(), {.SubmissionID = " "}).receipt.error(),
              IsError(ErrSubmissionNotFound));
}

TEST_F(StatusTest, ALinkUpdateThatCannotBeProvenFails) {
  fetch_body_ = R"({"success":true,"submission":{"id":"s1","authorUserId":42,"status":"pending",)"
                R"("serverVerification":{"boundSha256":"abc"}}})";
  // The digest differs from the relay's "abc" only in case; the update must get past that
  // comparison and fail at the missing hook.
  const SourceDeployment deployment{.appId = 101, .seq = 3, .digest = "d", .artifactSha256 = "ABC"};
  // No attestation hook: the link cannot be made, so the update fails instead of going ahead.
  Submitter::UpdateOutcome outcome = submitter_.Update(
      core::Context::Background(), {.SubmissionID = "s1", .Deployment = deployment, .Link = true});
  EXPECT_EQ(outcome.receipt.error().message(),
            "배포 링크를 연결하지 못했습니다: 타벨룬드가 지금은 배포 증명을 발급하지 않습니다");
  // Submit posts without the link when a proof cannot be had. An update asked to link has the link
  // as its purpose, so nothing may be posted.
  EXPECT_TRUE(Posts().empty());
}

}  // namespace
}  // namespace tavelund::market
