// Submit and its pieces against a scripted relay: what is sent, in which order, and how every
// answer of the relay is settled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <map>

#include "core/json_value.h"
#include "deploy/attestation.h"
#include "market/errors.h"
#include "market/submitter.h"
#include "market/testing/scripted_relay.h"
#include "support/error_matchers.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::market {
namespace {

using testing::HeaderOf;
using testing::Reply;
using testing::ScriptedRelay;
using test_support::IsError;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// These are matched as parts of the URL, both to route requests to a handler and to pick them out
// of the log afterwards.
constexpr std::string_view kArtifacts = "/market-artifacts";
constexpr std::string_view kSubmissions = "/market-submissions";
constexpr std::string_view kNonce = "/deployment-nonce";
constexpr std::string_view kNonceValue = "nonce-0123456789abcdef";

// Encodes without padding, in the URL-safe alphabet, as the parts of a token need.
std::string Base64Url(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // sodium's length macro counts the terminating zero, so the string is cut back to the characters
  // before it.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Joins a header, the given claims and a constant third part with dots. Only the claims vary, so a
// test controls the outcome through them alone.
std::string Token(std::string_view claims) {
  return Base64Url(R"({"alg":"EdDSA"})") + "." + Base64Url(claims) + ".c2ln";
}

const json::Value* Member(const json::Value& object, std::string_view key) {
  for (const json::Member& m : object.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// The marker keeps a missing member apart from an empty one. A number and a string both yield
// their text, so "101" as a result does not tell which kind was sent.
std::string Text(const json::Value& object, std::string_view key) {
  const json::Value* v = Member(object, key);
  return v ? v->text : "<absent>";
}

// A relay that accepts everything, with answers a test may replace per endpoint.
struct Relay {
  using Handler = std::function<core::Result<core::HttpResponse>(const core::HttpRequest&)>;

  // Routes by path first and by method last, because reading an entry and posting one share the
  // same path. The handlers are looked up when a request arrives, so a test can replace one at any
  // time. The lambdas hold this object's address, so it must stay where it was built.
  Relay() {
    relay_ = std::make_shared<ScriptedRelay>([this](const core::HttpRequest& r) {
      if (r.url.find(kArtifacts) != std::string::npos) return upload_(r);
      if (r.url.find(kNonce) != std::string::npos) return nonce_(r);
      if (r.method == "GET") return fetch_(r);
      return post_(r);
    });
    // Answers with the true digest and size of the bytes received, which is what UploadPlan needs
    // to confirm the upload. The file name matches the one made from the slug "Quiz".
    upload_ = [](const core::HttpRequest& r) -> core::Result<core::HttpResponse> {
      return Reply(201, R"({"success":true,"artifact":{"id":"art_1","sha256":")" +
                            workspace::copyright::CalculateFileHash(r.body) +
                            R"(","size":)" + std::to_string(r.body.size()) +
                            R"(,"fileName":"quiz.zip"}})");
    };
    // Echoes the three ids from the posted record; Send reports success only when all of them come
    // back unchanged.
    post_ = [](const core::HttpRequest& r) -> core::Result<core::HttpResponse> {
      json::Value body = *json::Parse(r.body);
      return Reply(201, R"({"success":true,"submission":{"id":")" + Text(body, "id") +
                            R"(","submissionRequestId":")" + Text(body, "submissionRequestId") +
                            R"(","artifactId":")" + Text(body, "artifactId") +
                            R"(","authorUserId":42,"status":"pending","submittedAt":"2026-12-15T01:00:00Z"}})");
    };
    // By default the relay knows no entry, so a client that asks first goes on to post.
    fetch_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
      return Reply(404, R"({"error":"not_found"})");
    };
    nonce_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
      return Reply(200, R"({"nonce":")" + std::string(kNonceValue) + R"("})");
    };
    // The doubled trailing slash is on purpose: the URL checks in the tests expect a single slash
    // before the path.
    submitter_.BaseURL = "https://auth.test//";
    submitter_.HTTPClient = relay_;
    submitter_.SessionOf = [this](const core::Context&) { return session_; };
    // These two hooks replace the real inspection and packing, so no project has to exist on disk.
    submitter_.Inspect = [](const std::string&) { return core::Error(); };
    submitter_.Package = [this](const std::string&) -> core::Result<std::string> { return archive_; };
    // Numbered ids make the order visible: the first one drawn, id-1, is the submission and id-2
    // is the request.
    submitter_.NewID = [this] { return "id-" + std::to_string(++ids_); };
    submitter_.Now = [] { return core::SystemTime(std::chrono::seconds(1'800'000'000)); };
  }

  // The smallest request that succeeds. The title has blanks around it to show the trimming, and
  // there is no deployment, category or audience, so the defaults apply.
  Request BasicRequest() const {
    Request request;
    request.Slug = "Quiz";
    request.ProjectPath = "/projects/quiz";
    request.Title = "  우리 반 퀴즈  ";
    request.Pricing = "free";
    return request;
  }

  std::vector<json::Value> PostedRecords() const {
    std::vector<json::Value> records;
    for (const auto& r : relay_->RequestsTo(kSubmissions)) {
      // Lookups go to the same path with GET and have no record to parse.
      if (r.method == "POST") records.push_back(*json::Parse(r.body));
    }
    return records;
  }

  std::shared_ptr<ScriptedRelay> relay_;
  Handler upload_, post_, fetch_, nonce_;
  // The blank name makes the record fall back to the default author name, while the school is sent
  // as given.
  std::optional<Session> session_ =
      Session{.Token = "vls_token", .UserID = "42", .Name = "", .School = "타벨룬드초"};
  // Stands for the packed project; its digest is the one that uploads and deployments are compared
  // with.
  std::string archive_ = "PK\x03\x04 zip bytes";
  int ids_ = 0;
  Submitter submitter_;
};

class SubmitTest : public ::testing::Test, protected Relay {};

// Follows one plain submission from the upload to the posted record and the receipt, and checks
// the defaults filled in along the way.
TEST_F(SubmitTest, UploadsThenPostsARecordWithItsKeysInOrder) {
  Request request = BasicRequest();
  request.Copyright = *json::Parse(R"({"declaration":"own"})");
  core::Result<Receipt> receipt = submitter_.Submit(core::Context::Background(), request);
  ASSERT_TRUE(receipt) << receipt.error().message();
  EXPECT_EQ(receipt->submissionId, "id-1");
  EXPECT_EQ(receipt->artifactId, "art_1");
  EXPECT_EQ(receipt->fileName, "quiz.zip");
  EXPECT_EQ(receipt->sha256, workspace::copyright::CalculateFileHash(archive_));
  EXPECT_EQ(receipt->status, "pending");
  EXPECT_FALSE(receipt->deploymentLinked);
  EXPECT_EQ(receipt->deploymentNotice, "");

  auto uploads = relay_->RequestsTo(kArtifacts);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].url, "https://auth.test/api/classroom/relay/market-artifacts");
  EXPECT_EQ(HeaderOf(uploads[0], "X-File-Name"), "quiz.zip");
  EXPECT_EQ(HeaderOf(uploads[0], "Content-Type"), "application/octet-stream");
  EXPECT_EQ(HeaderOf(uploads[0], "Authorization"), "Bearer vls_token");

  std::vector<json::Value> records = PostedRecords();
  ASSERT_EQ(records.size(), 1u);
  const json::Value& record = records[0];
  std::vector<std::string> keys;
  for (const auto& m : record.members) keys.push_back(m.key);
  // The record is built in a std::map, so its keys come out in ascending order.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(Text(record, "id"), "id-1");
  EXPECT_EQ(Text(record, "submissionRequestId"), "id-2");
  EXPECT_EQ(Text(record, "title"), "우리 반 퀴즈");
  EXPECT_EQ(Text(record, "category"), "수업자료");
  EXPECT_EQ(Text(record, "audience"), "student_distributable");
  EXPECT_EQ(Text(record, "authorName"), "교사");
  EXPECT_EQ(Text(record, "authorSchool"), "타벨룬드초");
  EXPECT_EQ(Text(record, "pricing"), "free");
  // Both members take the one time read at the start of Send, so they can't differ even if the
  // clock moves.
  EXPECT_EQ(Text(record, "submittedAt"), Text(*Member(record, "securityScan"), "scannedAt"));
  EXPECT_EQ(Text(*Member(record, "copyright"), "declaration"), "own");
  // Without a deployment the member is missing altogether, and the receipt above has no notice
  // either.
  EXPECT_EQ(Member(record, "sourceDeployment"), nullptr);
}

// Free pricing may be left empty, but "FREE" is refused because the comparison is exact, and so is
// an amount of 1 even with free pricing.
TEST_F(SubmitTest, RefusesBeforeUploadingWhatCannotBeSubmitted) {
  const struct {
    std::string pricing;
    std::int64_t amount;
    std::string title;
    std::string path;
    std::string expected;  // "" for success
  } cases[] = {
      {"free", 0, "t", "/p", ""},
      {"", 0, "t", "/p", ""},
      {"FREE", 0, "t", "/p", ErrPaidNotAllowed.message()},
      {"free", 1, "t", "/p", ErrPaidNotAllowed.message()},
      {"free", 0, "  ", "/p", "출품 제목을 입력해 주세요"},
      {"free", 0, "t", " ", "출품할 프로젝트를 찾지 못했습니다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pricing + "/" + std::to_string(c.amount) + "/" + c.title);
    // The relay is shared by all rows and the accepted ones add requests, so each refusal is
    // compared with the count just before it.
    const std::size_t before = relay_->requests().size();
    Request request = BasicRequest();
    request.Pricing = c.pricing;
    request.PriceAmount = c.amount;
    request.Title = c.title;
    request.ProjectPath = c.path;
    core::Result<Receipt> receipt = submitter_.Submit(core::Context::Background(), request);
    if (c.expected.empty()) {
      EXPECT_TRUE(receipt) << receipt.error().message();
    } else {
      ASSERT_FALSE(receipt);
      EXPECT_EQ(receipt.error().message(), c.expected);
      EXPECT_EQ(relay_->requests().size(), before);
    }
  }
}

// The limit is inclusive: 52,428,800 bytes, which is 50 times 1,048,576, is accepted, one byte
// more is refused, and so is an empty archive.
TEST_F(SubmitTest, ArchiveSizeLimits) {
  const std::string size_message = "1바이트 이상 50MB 이하의 산출물만 출품할 수 있습니다";
  for (std::size_t size : {std::size_t{52'428'800}, std::size_t{52'428'801}, std::size_t{0}}) {
    archive_ = std::string(size, 'z');
    core::Result<Receipt> receipt = submitter_.Submit(core::Context::Background(), BasicRequest());
    if (size == 52'428'800) {
      EXPECT_TRUE(receipt) << receipt.error().message();
    } else {
      ASSERT_FALSE(receipt) << size;
      EXPECT_EQ(receipt.error().message(), size_message);
    }
  }
}

TEST_F(SubmitTest, HookFailuresAreTheTeachersToRead) {
  submitter_.Inspect = [](const std::string&) { return core::Error::New("학생 이름이 있습니다"); };
  core::Result<Receipt> blocked = submitter_.Submit(core::Context::Background(), BasicRequest());
  // The hook's text is shown to the user, yet the error must still be recognised as a blocked
  // preflight, so both the identity and the message are checked.
  EXPECT_THAT(blocked.error(), IsError(ErrPreflightBlocked));
  EXPECT_EQ(blocked.error().message(), "출품 전 검사에서 막혔습니다: 학생 이름이 있습니다");

  submitter_.Inspect = [](const std::string&) { return core::Error(); };
  const core::Error pack_failure = core::Error::New("dist 없음");
  submitter_.Package = [&](const std::string&) -> core::Result<std::string> { return pack_failure; };
  core::Result<Receipt> unpacked = submitter_.Submit(core::Context::Background(), BasicRequest());
  // The packing error stays recognisable inside the wrapped message, so a caller can still react
  // to its cause.
  EXPECT_THAT(unpacked.error(), IsError(pack_failure));
  EXPECT_EQ(unpacked.error().message(), "배포 산출물을 묶지 못했습니다: dist 없음");
  EXPECT_TRUE(relay_->requests().empty());
}

// Each row changes one thing in an otherwise correct answer. An upper-case digest still matches,
// while a name that differs only in case and an id made of blanks do not.
TEST_F(SubmitTest, UploadIsConfirmedByDigestIgnoringCaseAndByExactName) {
  const std::string digest = workspace::copyright::CalculateFileHash(archive_);
  std::string upper = digest;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values of
  // char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::tuple<std::string, std::string, std::string, bool> table[] = {
      {digest, "quiz.zip", "art_1", true},
      {upper, "quiz.zip", "art_1", true},
      {"DEADBEEF", "quiz.zip", "art_1", false},
      {digest, "Quiz.zip", "art_1", false},
      {digest, "quiz.zip", "  ", false},
  };
  for (const auto& [sha, name, id, confirmed] : table) {
    SCOPED_TRACE(sha + " " + name + " [" + id + "]");
    // The init captures copy the three texts, so the handler does not depend on the loop's row
    // after this iteration.
    upload_ = [&, sha = sha, name = name, id = id](const core::HttpRequest& r)
        -> core::Result<core::HttpResponse> {
      return Reply(201, R"({"success":true,"artifact":{"id":")" + id + R"(","sha256":")" + sha +
                            R"(","size":)" + std::to_string(r.body.size()) + R"(,"fileName":")" +
                            name + R"("}})");
    };
    core::Result<Receipt> receipt = submitter_.Submit(core::Context::Background(), BasicRequest());
    if (confirmed) {
      EXPECT_TRUE(receipt) << receipt.error().message();
    } else {
      ASSERT_FALSE(receipt);
      EXPECT_THAT(receipt.error(), IsError(ErrArtifactMismatch));
      // The received digest is quoted as the relay wrote it. In the rows where the name or the id
      // is at fault, both digests in the message are therefore the same.
      EXPECT_EQ(receipt.error().message(), ErrArtifactMismatch.message() + " (보낸 " + digest +
                                               " / 받은 " + sha + ")");
    }
  }
}

// Three different failures of the upload: a refusal by status, a readable reply that reports no
// success, and a reply whose size is the text "12", which fails as unreadable rather than as a
// mismatch.
TEST_F(SubmitTest, UploadRefusalsAndUnreadableReplies) {
  upload_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    return Reply(413, "");
  };
  core::Result<Receipt> too_big = submitter_.Submit(core::Context::Background(), BasicRequest());
  EXPECT_EQ(too_big.error().message(), "파일 업로드 실패: 마켓 요청 실패 (413): 파일이 너무 큽니다");
  upload_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    return Reply(200, R"({"success":false})");
  };
  EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error(),
              IsError(ErrArtifactMismatch));
  upload_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    return Reply(200, R"({"success":true,"artifact":{"size":"12"}})");
  };
  EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error().message(),
              HasSubstr("파일 업로드 응답을 읽지 못했습니다: "));
  // None of the three may lead to a record, since it would refer to an artifact that was never
  // confirmed.
  EXPECT_TRUE(relay_->RequestsTo(kSubmissions).empty());
}

// A bound context refuses before any request goes out, for submitting and for reading alike. An
// unbound one accepts whoever is signed in.
TEST_F(SubmitTest, AccountBindingRefusesEveryRequestForAnotherAccount) {
  session_->UserID = "8";
  core::Result<Receipt> refused =
      submitter_.Submit(WithAccount(core::Context::Background(), "7"), BasicRequest());
  EXPECT_THAT(refused.error(), IsError(ErrAccountChanged));
  EXPECT_THAT(submitter_.FetchMine(WithAccount(core::Context::Background(), "7"), "s").error(),
              IsError(ErrAccountChanged));
  EXPECT_TRUE(relay_->requests().empty());
  EXPECT_TRUE(submitter_.Submit(core::Context::Background(), BasicRequest()));
  // The bound id is trimmed, so " 8 " and the signed-in "8" are the same account.
  EXPECT_TRUE(submitter_.Submit(WithAccount(core::Context::Background(), " 8 "), BasicRequest()));

  // An absent session and an absent hook must lead to the same request to sign in; an unset
  // std::function would throw if it were called.
  session_.reset();
  EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error(),
              IsError(ErrMarketSignInRequired));
  submitter_.SessionOf = nullptr;
  EXPECT_THAT(submitter_.FetchMine(core::Context::Background(), "s").error(),
              IsError(ErrMarketSignInRequired));
}

TEST_F(SubmitTest, AnAccountSwitchBetweenUploadAndPostStopsThePost) {
  upload_ = [this](const core::HttpRequest& r) -> core::Result<core::HttpResponse> {
    session_->UserID = "43";  // another teacher signs in while the upload runs
    // The answer itself is correct in each detail, so only the account check can be what stops the
    // post.
    return Reply(201, R"({"success":true,"artifact":{"id":"art_1","sha256":")" +
                          workspace::copyright::CalculateFileHash(r.body) + R"(","size":)" +
                          std::to_string(r.body.size()) + R"(,"fileName":"quiz.zip"}})");
  };
  core::Result<Receipt> stopped =
      submitter_.Submit(WithAccount(core::Context::Background(), "42"), BasicRequest());
  EXPECT_THAT(stopped.error(), IsError(ErrAccountChanged));
  EXPECT_TRUE(relay_->RequestsTo(kSubmissions).empty());
}

// Covers both ways to resume. A plan without an artifact uploads again but keeps its ids; a plan
// with one asks the relay and takes the entry found there as the outcome.
TEST_F(SubmitTest, ResumedPlansKeepTheirIdsAndAnArtifactMeansAskingFirst) {
  // Without an artifact: a fresh upload under the earlier ids.
  Request request = BasicRequest();
  // Leaving out the artifact id is what sends Submit down the uploading path.
  request.Resume = Plan{.submissionId = "sub-old", .requestId = "req-old"};
  std::vector<Plan> planned;
  request.OnPlanned = [&](const Plan& plan) -> core::Result<Plan> {
    planned.push_back(plan);
    return plan;
  };
  core::Result<Receipt> fresh = submitter_.Submit(core::Context::Background(), request);
  ASSERT_TRUE(fresh) << fresh.error().message();
  ASSERT_EQ(planned.size(), 1u);
  // The hook must already see the earlier ids, because what it stores is what a later resume
  // starts from.
  EXPECT_EQ(planned[0].submissionId, "sub-old");
  EXPECT_EQ(planned[0].requestId, "req-old");
  EXPECT_EQ(planned[0].artifactId, "art_1");
  EXPECT_EQ(Text(PostedRecords().back(), "id"), "sub-old");

  // With an artifact the relay knows: nothing is uploaded or posted, the receipt is the relay's.
  relay_ = std::make_shared<ScriptedRelay>([](const core::HttpRequest& r)
                                               -> core::Result<core::HttpResponse> {
    // A 500 for anything but a lookup would make the test fail if the client still uploaded or
    // posted.
    if (r.method != "GET") return Reply(500, "");
    return Reply(200, R"({"success":true,"submission":{"id":"sub-old","authorUserId":42,)"
                      R"("status":"approved","artifactId":"art_relay","submittedAt":"T",)"
                      R"("serverVerification":{"boundSha256":"RELAYSHA"}}})");
  });
  submitter_.HTTPClient = relay_;
  request.Resume->artifactId = "art_1";
  request.Resume->fileName = "quiz.zip";
  request.ProjectPath = "";  // not needed when nothing is packed
  planned.clear();
  core::Result<Receipt> known = submitter_.Submit(core::Context::Background(), request);
  ASSERT_TRUE(known) << known.error().message();
  // No new plan was made, so there was nothing to record again.
  EXPECT_TRUE(planned.empty());
  EXPECT_EQ(known->status, "approved");
  // The relay's artifact id wins over the "art_1" of the plan, while the file name below comes
  // from the plan because the relay's record has none.
  EXPECT_EQ(known->artifactId, "art_relay");
  // The digest is brought to lower case when the relay's record is read.
  EXPECT_EQ(known->sha256, "relaysha");
  EXPECT_EQ(known->fileName, "quiz.zip");
  // The relay was replaced above, so its log starts empty and this one request is the lookup.
  ASSERT_EQ(relay_->requests().size(), 1u);
  EXPECT_EQ(relay_->requests()[0].url,
            "https://auth.test/api/classroom/relay/market-submissions?scope=mine&id=sub-old");
}

// The upload returns "art_1" but the store hands back "art_earlier". That difference is the sign
// of an earlier attempt, so the client asks before it posts.
TEST_F(SubmitTest, AStoredArtifactFromAnotherAttemptMakesTheClientAskFirst) {
  Request request = BasicRequest();
  request.OnPlanned = [](const Plan& plan) -> core::Result<Plan> {
    Plan stored = plan;
    stored.artifactId = "art_earlier";
    return stored;
  };
  ASSERT_TRUE(submitter_.Submit(core::Context::Background(), request));
  auto fetches = relay_->RequestsTo("scope=mine");
  ASSERT_EQ(fetches.size(), 1u);  // not found, so the record was posted with the stored artifact
  EXPECT_EQ(Text(PostedRecords().back(), "artifactId"), "art_earlier");

  request.OnPlanned = [](const Plan&) -> core::Result<Plan> { return core::Error::New("disk full"); };
  core::Result<Receipt> unsaved = submitter_.Submit(core::Context::Background(), request);
  EXPECT_EQ(unsaved.error().message(), "신청 정보를 이 기기에 기록하지 못해 신청을 멈췄습니다: disk full");
  // Still the one record from the first call: the second call uploaded but stopped when its plan
  // could not be stored.
  EXPECT_EQ(PostedRecords().size(), 1u);
}

// A conflict says that the relay has something under these ids but not what. With the default
// answer to lookups, not found, the result stays uncertain; once the lookup finds the entry, its
// status becomes the receipt's.
TEST_F(SubmitTest, ConflictsAreSettledByLookingTheEntryUp) {
  post_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    return Reply(409, R"({"code":"idempotency_conflict"})");
  };
  EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error(),
              IsError(ErrSubmissionUncertain));
  fetch_ = [](const core::HttpRequest& r) -> core::Result<core::HttpResponse> {
    // Ids are drawn anew on each submission, so the one asked for is taken from the URL; it is the
    // last parameter there.
    const std::string id = r.url.substr(r.url.find("id=") + 3);
    return Reply(200, R"({"success":true,"submission":{"id":")" + id +
                          R"(","authorUserId":42,"status":"in_review"}})");
  };
  core::Result<Receipt> found = submitter_.Submit(core::Context::Background(), BasicRequest());
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->status, "in_review");

  const struct {
    std::string body;
    core::Error expected;
  } refusals[] = {
      {R"({"code":"submission_withdrawn"})", ErrSubmissionWithdrawn},
      {R"({"code":"artifact_not_owned"})", ErrArtifactLost},
      {R"({"error":"artifact_required"})", ErrArtifactLost},
  };
  // Each refusal is a 409 while the lookup would now find an entry in review. The expected errors
  // therefore show that the codes are judged before any lookup. The third body gives its code
  // under "error" instead of "code", and both must be understood.
  for (const auto& c : refusals) {
    post_ = [&](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
      return Reply(409, c.body);
    };
    EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error(),
                IsError(c.expected));
  }
  post_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    // Reports success for another entry, so it confirms nothing about the one that was posted.
    return Reply(200, R"({"success":true,"submission":{"id":"other"}})");
  };
  EXPECT_THAT(submitter_.Submit(core::Context::Background(), BasicRequest()).error(),
              IsError(ErrSubmissionUnconfirmed));
  // A refusal with no code and no special status is passed on as it is, behind a prefix naming the
  // step.
  post_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> { return Reply(422, ""); };
  EXPECT_EQ(submitter_.Submit(core::Context::Background(), BasicRequest()).error().message(),
            "출품 접수 실패: 마켓 요청 실패 (422)");
}

// A deployment whose attestation the scripted platform signs for `claims`.
struct LinkRelay : Relay {
  // Builds a deployment that matches the archive, so that linking works unless a test changes
  // something. The base part is constructed first, which is why the archive can be hashed here.
  LinkRelay() {
    deployment_ = SourceDeployment{.appId = 101,
                                   .seq = 3,
                                   .digest = "sha256:live",
                                   .url = "https://platform.test/apps/quiz/",
                                   .artifactSha256 = workspace::copyright::CalculateFileHash(archive_)};
    submitter_.Attest = [this](const core::Context&, std::int64_t app_id,
                               std::string_view nonce) -> core::Result<std::string> {
      // Calls are recorded before any failure is returned, so a refused attestation leaves a trace
      // as well.
      attested_.emplace_back(app_id, std::string(nonce));
      if (attest_error_) return attest_error_;
      // The claims are read at the time of the call, so a test may change them after construction.
      return Token(claims_);
    };
  }
  Request LinkedRequest() {
    Request request = BasicRequest();
    request.Deployment = deployment_;
    return request;
  }
  // Agrees with the deployment in app id, sequence number, digest and URL, and with the nonce the
  // relay gives out. Changing one of them is enough to break the link.
  std::string claims_ = R"({"app_id":101,"seq":3,"digest":"sha256:live",)"
                        R"("url":"https://platform.test/apps/quiz/","nonce":"nonce-0123456789abcdef"})";
  core::Error attest_error_;
  SourceDeployment deployment_;
  std::vector<std::pair<std::int64_t, std::string>> attested_;
};

class LinkTest : public ::testing::Test, protected LinkRelay {};

TEST_F(LinkTest, AProvenDeploymentIsLinked) {
  core::Result<Receipt> receipt = submitter_.Submit(core::Context::Background(), LinkedRequest());
  ASSERT_TRUE(receipt) << receipt.error().message();
  EXPECT_TRUE(receipt->deploymentLinked);
  EXPECT_EQ(receipt->deploymentNotice, "");
  ASSERT_EQ(attested_.size(), 1u);
  // The nonce handed to the attestation hook is the one the relay issued, which ties the proof to
  // this submission.
  EXPECT_EQ(attested_[0], std::make_pair(std::int64_t{101}, std::string(kNonceValue)));
  const std::vector<json::Value> records = PostedRecords();
  ASSERT_EQ(records.size(), 1u);
  const json::Value* link = Member(records[0], "sourceDeployment");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(Text(*link, "service"), "tavelund");
  EXPECT_EQ(Text(*link, "appId"), "101");
  EXPECT_EQ(Text(*link, "seq"), "3");
  EXPECT_EQ(Text(*link, "attestation"), Token(claims_));
  EXPECT_EQ(HeaderOf(relay_->RequestsTo(kNonce).at(0), "Content-Type"), "application/json");
  // The nonce request sends an empty JSON object, not an empty body.
  EXPECT_EQ(relay_->RequestsTo(kNonce).at(0).body, "{}");
}

// A failed link must never cost the teacher the submission. Each row breaks one condition and
// expects a successful receipt with the matching reason. The last column tells whether the fault
// is found before the relay is asked for a nonce.
TEST_F(LinkTest, EveryReasonForNoLinkIsANoticeAndTheEntryStillGoes) {
  const std::string digest = deployment_.artifactSha256;
  // The remaining correct claims, shared by the rows that alter the app id, the digest or the
  // sequence, so that only the altered claim can be the cause.
  const std::string live = R"("url":"u","nonce":"nonce-0123456789abcdef")";
  const struct {
    std::string name;
    std::function<void(LinkRelay&, SourceDeployment&)> arrange;
    std::string reason;
    bool asks_nonce;
  } cases[] = {
      {"no app", [](LinkRelay&, SourceDeployment& d) { d.appId = 0; },
       "어느 배포를 연결할지 알 수 없습니다", false},
      {"no digest", [](LinkRelay&, SourceDeployment& d) { d.artifactSha256 = " "; },
       "배포 기록에 파일 확인값이 없습니다. 다시 배포한 뒤 등록해 주세요", false},
      {"changed files", [](LinkRelay&, SourceDeployment& d) { d.artifactSha256 = "0000"; },
       "배포한 뒤 프로젝트 파일이 바뀌었습니다. 다시 배포한 뒤 등록해 주세요", false},
      {"no attest hook", [](LinkRelay& t, SourceDeployment&) { t.submitter_.Attest = nullptr; },
       "타벨룬드가 지금은 배포 증명을 발급하지 않습니다", false},
      {"nonce refused",
       [](LinkRelay& t, SourceDeployment&) {
         // A refused nonce and the blank one in the next row must read the same to the user: the
         // relay does not take links yet.
         t.nonce_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
           return Reply(404, "");
         };
       },
       "마켓 서버가 아직 배포 연결을 받지 않습니다", true},
      {"blank nonce",
       [](LinkRelay& t, SourceDeployment&) {
         t.nonce_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
           return Reply(200, R"({"nonce":" "})");
         };
       },
       "마켓 서버가 아직 배포 연결을 받지 않습니다", true},
      {"relink",
       [](LinkRelay& t, SourceDeployment&) {
         // The error is wrapped on purpose: the client must recognise the cause inside it, not
         // just compare the outermost error.
         t.attest_error_ = core::Errorf("wrapped: {}", deploy::ErrAttestationRelinkRequired);
       },
       "배포 창에서 [다른 계정으로 다시 연동]을 누른 뒤 다시 등록하면 배포 링크가 함께 붙습니다", true},
      {"not published",
       [](LinkRelay& t, SourceDeployment&) { t.attest_error_ = deploy::ErrAttestationNotPublished; },
       deploy::ErrAttestationNotPublished.message(), true},
      {"unavailable",
       [](LinkRelay& t, SourceDeployment&) { t.attest_error_ = deploy::ErrAttestationUnavailable; },
       deploy::ErrAttestationUnavailable.message(), true},
      {"other failure",
       [](LinkRelay& t, SourceDeployment&) { t.attest_error_ = core::Error::New("배포 증명 요청 실패 (500)"); },
       "타벨룬드에서 배포 증명을 받지 못했습니다", true},
      {"app id as text",
       [live](LinkRelay& t, SourceDeployment&) {
         // The value is right but its JSON type is not; the app id has to be a number in the
         // proof.
         t.claims_ = R"({"app_id":"101","seq":3,"digest":"sha256:live",)" + live + "}";
       },
       "타벨룬드 배포 증명이 요청과 맞지 않습니다", true},
      {"other nonce",
       [](LinkRelay& t, SourceDeployment&) {
         // The other claims present match, so the foreign nonce is enough to refuse a proof made
         // for another request.
         t.claims_ = R"({"app_id":101,"seq":3,"digest":"sha256:live","nonce":"nonce-other-0000000"})";
       },
       "타벨룬드 배포 증명이 요청과 맞지 않습니다", true},
      {"blank digest",
       [live](LinkRelay& t, SourceDeployment&) {
         t.claims_ = R"({"app_id":101,"seq":3,"digest":"",)" + live + "}";
       },
       "타벨룬드 배포 증명이 요청과 맞지 않습니다", true},
      {"older seq",
       [live](LinkRelay& t, SourceDeployment& d) {
         // The proof speaks of deployment 3 while the request names 2. It is a valid proof of a
         // newer deployment, so the reason advises using the latest record rather than calling the
         // proof wrong.
         d.seq = 2;
         t.claims_ = R"({"app_id":101,"seq":3,"digest":"sha256:live",)" + live + "}";
       },
       "이 앱에 더 새 배포가 있습니다. 가장 최근 배포 기록에서 등록해 주세요", true},
      {"other digest",
       [live](LinkRelay& t, SourceDeployment&) {
         // The sequence number is the same but the content is not, which is reported like a newer
         // deployment.
         t.claims_ = R"({"app_id":101,"seq":3,"digest":"sha256:newer",)" + live + "}";
       },
       "이 앱에 더 새 배포가 있습니다. 가장 최근 배포 기록에서 등록해 주세요", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new relay for each row, since the arrangements change its handlers, claims and hooks, and
    // the counts below must start at zero.
    LinkRelay t;
    // A copy, so a row can alter the deployment in the request while the proof still describes the
    // original.
    SourceDeployment deployment = t.deployment_;
    c.arrange(t, deployment);
    Request request = t.BasicRequest();
    request.Deployment = deployment;
    core::Result<Receipt> receipt = t.submitter_.Submit(core::Context::Background(), request);
    ASSERT_TRUE(receipt) << receipt.error().message();
    EXPECT_FALSE(receipt->deploymentLinked);
    // The notice is a common prefix followed by the reason.
    EXPECT_EQ(receipt->deploymentNotice, std::string(kNoticePrefix) + c.reason);
    EXPECT_EQ(t.relay_->RequestsTo(kNonce).size(), c.asks_nonce ? 1u : 0u);
    ASSERT_EQ(t.PostedRecords().size(), 1u);
    EXPECT_EQ(Member(t.PostedRecords()[0], "sourceDeployment"), nullptr);
  }
}

// The relay may refuse a proof that the client found in order. The entry then goes out a second
// time without the link, and the receipt explains why. A known code gets its own wording, while an
// unfamiliar code or a free text gets the general one.
TEST_F(LinkTest, ARejectedLinkIsDroppedAndTheEntryPostedOnceMore) {
  const struct {
    std::string body;
    std::string ending;
    std::size_t posts;
  } cases[] = {
      {R"({"code":"attestation_expired"})", "배포 확인 시간이 지났습니다", 2},
      {R"({"code":"attestation_stale"})", "마켓 서버가 배포 증명을 확인하지 못했습니다", 2},
      {R"({"error":"Bad Link"})", "마켓 서버가 배포 증명을 확인하지 못했습니다", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    LinkRelay t;
    int posts = 0;
    // The default handler is copied before it is replaced; the replacement calls the copy for the
    // second post.
    auto accept = t.post_;
    t.post_ = [&](const core::HttpRequest& r) -> core::Result<core::HttpResponse> {
      if (++posts == 1) return Reply(400, c.body);
      return accept(r);
    };
    core::Result<Receipt> receipt = t.submitter_.Submit(core::Context::Background(), t.LinkedRequest());
    ASSERT_TRUE(receipt) << receipt.error().message();
    EXPECT_FALSE(receipt->deploymentLinked);
    EXPECT_THAT(receipt->deploymentNotice, EndsWith(c.ending));
    std::vector<json::Value> records = t.PostedRecords();
    ASSERT_EQ(records.size(), c.posts);
    EXPECT_NE(Member(records[0], "sourceDeployment"), nullptr);
    EXPECT_EQ(Member(records[1], "sourceDeployment"), nullptr);
    // Both posts belong to the same attempt and keep its id, so the relay can't take them for two
    // entries.
    EXPECT_EQ(Text(records[0], "id"), Text(records[1], "id"));
    EXPECT_EQ(t.relay_->RequestsTo(kNonce).size(), 1u);  // the second post asks for no new proof
  }
  // A lost artifact is no link problem: one post, and the client says so.
  LinkRelay t;
  t.post_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    // This is also a 400 on a record with a link, so the code alone keeps it from being posted
    // again.
    return Reply(400, R"({"code":"artifact_not_owned"})");
  };
  EXPECT_THAT(t.submitter_.Submit(core::Context::Background(), t.LinkedRequest()).error(),
              IsError(ErrArtifactLost));
  EXPECT_EQ(t.PostedRecords().size(), 1u);
}

// The first call lets the post go, the relay rejects the link, and the second call refuses. That
// leaves two calls but one posted record, and the hook's own message is the result.
TEST_F(LinkTest, BeforeSendRunsBeforeEveryPostAndCanStopIt) {
  int calls = 0;
  Request request = LinkedRequest();
  request.BeforeSend = [&](const Plan&) { return ++calls == 2 ? core::Error::New("changed") : core::Error(); };
  post_ = [](const core::HttpRequest&) -> core::Result<core::HttpResponse> {
    // Rejecting the link is what brings about a second post; with an accepted record the hook
    // would run only once.
    return Reply(400, R"({"code":"attestation_invalid"})");
  };
  core::Result<Receipt> stopped = submitter_.Submit(core::Context::Background(), request);
  EXPECT_EQ(stopped.error().message(), "changed");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(PostedRecords().size(), 1u);
}

}  // namespace
}  // namespace tavelund::market
