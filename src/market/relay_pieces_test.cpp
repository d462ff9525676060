// The relay client's pure pieces: names and ids, the reading of refusals, notices and claims.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <set>

#include "core/json_value.h"
#include "market/deployment_link.h"
#include "market/ids.h"
#include "market/relay_error_body.h"
#include "market/relay_status_error.h"
#include "market/remote_submission.h"
#include "market/session.h"

namespace tavelund::market {
namespace {

using ::testing::EndsWith;

// Encodes without "=" padding, the form in which the token tests below build their segments.
std::string Base64Url(std::string_view bytes) {
  // The length macro counts the terminating NUL as well: for the two bytes of "{}" it gives 4,
  // while the text is the 3 characters "e30".
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // Cuts the string at the NUL that sodium wrote; otherwise that byte would end up inside the
  // token, just before the next dot.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Characters outside the kept set vanish and are not replaced, so "Quiz Game 2!" closes up to
// "quizgame2" and the path loses its dots and slashes. A slug wholly in Hangul leaves nothing and
// takes the fallback name. The last case shows that the limit of 80 applies before ".zip" is
// added.
TEST(ArtifactFileNameTest, KeepsOnlyPortableLowerCaseCharacters) {
  const struct {
    std::string slug;
    std::string name;
  } cases[] = {
      {"Quiz Game 2!", "quizgame2.zip"},
      {"  class-quiz_v2  ", "class-quiz_v2.zip"},
      {"우리반퀴즈", "artifact.zip"},
      {"", "artifact.zip"},
      {"../../etc/passwd", "etcpasswd.zip"},
      {std::string(100, 'a'), std::string(80, 'a') + ".zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArtifactFileName(c.slug), c.name) << c.slug;
}

// The fixed 4 and the [89ab] class check the two bytes whose bits NewRandomID overwrites. The
// clock-based "sub-" form would not match, so the test needs a working sodium.
TEST(NewRandomIDTest, IsAVersionFourUuidEachTimeNew) {
  const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = NewRandomID();
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    seen.insert(id);
  }
  // A set drops duplicates, so a repeated id would leave fewer than 64 entries.
  EXPECT_EQ(seen.size(), 64u);
}

// The two escapers treat the same characters differently: a blank is "%20" in a path and "+" in a
// query, and "&" and "=" are escaped only in the query. Each Hangul syllable is three UTF-8 bytes,
// so two syllables give six %XX groups.
TEST(EscapeTest, PathSegmentAndQueryValue) {
  EXPECT_EQ(PathSegmentEscape("a b/c?d;e,f%.zip"), "a%20b%2Fc%3Fd%3Be%2Cf%25.zip");
  EXPECT_EQ(PathSegmentEscape("퀴즈"), "%ED%80%B4%EC%A6%88");
  EXPECT_EQ(QueryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
}

// The cases follow the order of lookup: the top-level code, then the nested one, then a plain text
// `error`. A candidate that fails the pattern is passed over and does not end the search, so "Bad"
// at the top still yields "scanner_unavailable". A number as `code` is different: decoding the
// whole body fails, and the valid "csrf_failed" beside it is never looked at.
TEST(RelayStatusErrorTest, CodeComesFromTheBodyOnlyWhenItMatchesThePattern) {
  const struct {
    std::string body;
    std::string code;
  } cases[] = {
      {R"({"code":"idempotency_conflict","error":"csrf_failed"})", "idempotency_conflict"},
      {R"({"code":"Bad Code","error":"csrf_failed"})", "csrf_failed"},
      {R"({"error":"Something Failed"})", ""},
      {R"({"error":"has blank"})", ""},
      {R"({"code":"a"})", ""},  // one letter is too short
      {R"({"code":7,"error":"csrf_failed"})", ""},  // a member of the wrong type spoils the body
      {"<html>oops</html>", ""},
      {"", ""},
      // The relay's own shape: the code at the top and again inside the `error` object.
      {R"({"success":false,"code":"artifact_not_owned","error":{"code":"artifact_not_owned","message":"x"}})",
       "artifact_not_owned"},
      {R"({"success":false,"error":{"code":"precondition_failed","message":"바뀜"}})", "precondition_failed"},
      {R"({"success":false,"code":"Bad","error":{"code":"scanner_unavailable"}})", "scanner_unavailable"},
      {R"({"success":false,"error":{"message":"no code"}})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RelayErrorCode(c.body), c.code) << c.body;
}

// Ties writer and reader together: the exact JSON, including member order, is pinned first, then
// the same text goes through the error path. The status 403 has no text of its own, so the
// explanation in the message can only come from the code.
TEST(RelayStatusErrorTest, TheBodyTheSimulatorWritesIsReadBack) {
  const std::string body = json::Write(NewRelayErrorBody("not_submission_owner", "다른 계정의 출품입니다"));
  EXPECT_EQ(body,
            R"({"success":false,"code":"not_submission_owner","error":{"code":"not_submission_owner","message":"다른 계정의 출품입니다"}})");
  core::Error err = NewRelayStatusError(403, body);
  ASSERT_NE(AsRelayStatus(err), nullptr);
  EXPECT_EQ(AsRelayStatus(err)->code, "not_submission_owner");
  EXPECT_EQ(err.message(), "마켓 요청 실패 (403): 이 출품을 바꿀 권한이 없습니다");
}

// A known code beats the status, as with csrf_failed on a 403. The unknown code on the 503 falls
// back to the status text, 502 takes the general server text, and 422 has neither and stays bare.
TEST(RelayStatusErrorTest, MessagesByCodeThenStatus) {
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {409, R"({"code":"idempotency_conflict"})",
       "마켓 요청 실패 (409): 이 배포는 이미 마켓 등록을 신청했습니다. 크리에이터 화면에서 상태를 "
       "확인해 주세요"},
      {403, R"({"error":"csrf_failed"})",
       "마켓 요청 실패 (403): 마켓 로그인이 만료되었습니다. 다시 로그인한 뒤 신청해 주세요"},
      {401, "", "마켓 요청 실패 (401): 마켓 로그인이 만료되었습니다. 다시 로그인한 뒤 신청해 주세요"},
      {413, "", "마켓 요청 실패 (413): 파일이 너무 큽니다"},
      {503, R"({"code":"unknown_thing"})",
       "마켓 요청 실패 (503): 마켓 서버가 지금 출품을 받지 않습니다. 잠시 뒤 다시 신청해 주세요"},
      {422, "", "마켓 요청 실패 (422)"},
      {502, "", "마켓 요청 실패 (502): 마켓 서버에 문제가 생겼습니다. 잠시 뒤 다시 신청해 주세요"},
  };
  for (const auto& c : cases) {
    core::Error err = NewRelayStatusError(c.status, c.body);
    EXPECT_EQ(err.message(), c.message);
    const RelayStatus* detail = AsRelayStatus(core::Errorf("출품 접수 실패: {}", err));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->status, c.status);
  }
}

// The codes are listed by hand, so a code added to the table must be added here too.
// "attestation_expired" must stay out of the table: its wording comes from
// AttestationRejectedNotice.
TEST(RelayStatusErrorTest, EveryCodeOfTheTableHasItsText) {
  for (std::string_view code :
       {"authentication_required", "csrf_failed", "not_submission_owner", "idempotency_conflict",
        "artifact_required", "paid_pilot_unavailable", "scanner_unavailable", "copyright_invalid",
        "precondition_failed", "submission_withdrawn", "artifact_not_owned"}) {
    EXPECT_TRUE(RelayCodeText(code).has_value()) << code;
  }
  EXPECT_FALSE(RelayCodeText("attestation_expired").has_value());
}

// Both the lower-case "attestation_expired" and the upper-case "NONCE_EXPIRED" must give the
// time-out text. Another code, or an empty one, gets the general text. The first check pins the
// shared prefix, the others only the ending.
TEST(AttestationRejectedNoticeTest, ExpiredCodesSayTheTimeRanOut) {
  EXPECT_EQ(AttestationRejectedNotice("attestation_expired"),
            std::string(kNoticePrefix) + "배포 확인 시간이 지났습니다");
  EXPECT_THAT(AttestationRejectedNotice("NONCE_EXPIRED"), EndsWith("배포 확인 시간이 지났습니다"));
  EXPECT_THAT(AttestationRejectedNotice("attestation_invalid"),
              EndsWith("마켓 서버가 배포 증명을 확인하지 못했습니다"));
  EXPECT_THAT(AttestationRejectedNotice(""), EndsWith("마켓 서버가 배포 증명을 확인하지 못했습니다"));
}

// The claims hold a `sub` member that is not checked afterwards; its presence must not make the
// read fail.
TEST(DecodeAttestationClaimsTest, ReadsTheMiddleSegment) {
  const std::string claims =
      R"({"app_id":101,"seq":3,"digest":"sha256:d","url":"https://x/","nonce":"n","sub":"42"})";
  const std::string token = Base64Url("{}") + "." + Base64Url(claims) + ".c2ln";
  core::Result<AttestationClaims> read = DecodeAttestationClaims(token);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->app_id, 101);
  EXPECT_EQ(read->seq, 3);
  EXPECT_EQ(read->digest, "sha256:d");
  EXPECT_EQ(read->url, "https://x/");
  EXPECT_EQ(read->nonce, "n");

  // Each entry departs from the good token in one respect. A quoted app_id is not converted to a
  // number, and the last entry is valid JSON but an array where an object is needed.
  for (const std::string& bad : {
           token + ".more",                                                   // four segments
           Base64Url("{}") + "." + Base64Url(claims),                         // two
           Base64Url("{}") + "." + Base64Url(claims) + "==.c2ln",             // padded
           Base64Url("{}") + "." + Base64Url(R"({"app_id":"101"})") + ".c2ln",  // wrong type
           Base64Url("{}") + "." + Base64Url("[1]") + ".c2ln",
       }) {
    EXPECT_FALSE(DecodeAttestationClaims(bad)) << bad;
  }
}

// The relay's values are read leniently but not without limit. A `seq` sent as the text "3" counts
// as 3, and the bound hash is lower-cased so that it compares with hashes kept in lower case.
TEST(RemoteSubmissionTest, ReadsTheRelaysRecord) {
  auto remote_of = [](std::string_view submission) {
    // The id is passed separately, so the records below that have no `id` member can still be
    // read. Dereferencing the parse result requires each literal to be valid JSON.
    return RemoteFromRecord("s1", *json::Parse(submission));
  };
  RemoteSubmission remote = remote_of(
      R"({"id":"s1","status":"approved","artifactId":"a1","submittedAt":"t",)"
      R"("serverVerification":{"boundSha256":"ABCD","deployment":{"appId":101,"seq":"3"}}})");
  EXPECT_EQ(remote.Status, "approved");
  EXPECT_EQ(remote.ArtifactID, "a1");
  EXPECT_EQ(remote.BoundSha256, "abcd");
  EXPECT_EQ(remote.DeploymentAppID, "101");
  EXPECT_EQ(remote.DeploymentSeq, 3);
  EXPECT_TRUE(remote.LinkedTo(SourceDeployment{.appId = 101, .seq = 3}));
  // Both appId and seq must agree: the same app at another seq is not linked, and neither is an
  // absent deployment.
  EXPECT_FALSE(remote.LinkedTo(SourceDeployment{.appId = 101, .seq = 2}));
  EXPECT_FALSE(remote.LinkedTo(std::nullopt));

  // A number written as 3.0 is not taken as the integer 3; the field keeps its default of 0.
  EXPECT_EQ(remote_of(R"({"serverVerification":{"deployment":{"appId":1,"seq":3.0}}})").DeploymentSeq, 0);
  // A status of the wrong kind and a null appId both become "" and raise no error, and an empty
  // appId must not count as a link.
  RemoteSubmission bare = remote_of(R"({"status":7,"serverVerification":{"deployment":{"appId":null}}})");
  EXPECT_EQ(bare.Status, "");
  EXPECT_EQ(bare.DeploymentAppID, "");
  EXPECT_FALSE(bare.LinkedTo(SourceDeployment{.appId = 1, .seq = 1}));
}

// The record read back here has no status, artifact id or hash, so the receipt shows "pending" and
// takes the other values from the plan.
TEST(MakeReceiptTest, NoticeOnlyWhenNotLinked) {
  const Plan plan{.submissionId = "s1", .requestId = "r1", .artifactId = "a-plan",
                  .artifactSha256 = "plan-sha", .fileName = "quiz.zip", .size = 10};
  const SourceDeployment deployment{.appId = 101, .seq = 3};
  RemoteSubmission linked = RemoteFromRecord(
      "s1", *json::Parse(R"({"serverVerification":{"deployment":{"appId":101,"seq":3}}})"));
  // A confirmed link wins: the notice passed in is dropped.
  Receipt receipt = MakeReceipt(linked, deployment, "ignored", plan);
  EXPECT_TRUE(receipt.deploymentLinked);
  EXPECT_EQ(receipt.deploymentNotice, "");
  EXPECT_EQ(receipt.status, "pending");
  EXPECT_EQ(receipt.artifactId, "a-plan");
  EXPECT_EQ(receipt.sha256, "plan-sha");
  EXPECT_EQ(receipt.fileName, "quiz.zip");

  RemoteSubmission unlinked = RemoteFromRecord("s1", *json::Parse("{}"));
  // Three unlinked outcomes: a wanted link without a given reason gets the default notice, no
  // wanted deployment needs no notice, and a given reason is kept as it is.
  EXPECT_EQ(MakeReceipt(unlinked, deployment, "", plan).deploymentNotice, kLinkUnconfirmedNotice);
  EXPECT_EQ(MakeReceipt(unlinked, std::nullopt, "", plan).deploymentNotice, "");
  EXPECT_EQ(MakeReceipt(unlinked, deployment, "given", plan).deploymentNotice, "given");
}

// Blanks alone count as empty for both the token and the user id. The bound account comes back
// trimmed, which matters because ValidSession compares it with a trimmed user id: " 42 " must
// equal "42". A context without a binding gives nothing, and ValidSession then skips that
// comparison.
TEST(SessionTest, ValidNeedsTokenAndUserAndBindingTrims) {
  EXPECT_TRUE((Session{.Token = "t", .UserID = "42"}).Valid());
  EXPECT_FALSE((Session{.Token = "  ", .UserID = "42"}).Valid());
  EXPECT_FALSE((Session{.Token = "t", .UserID = " "}).Valid());
  EXPECT_FALSE(BoundAccount(core::Context::Background()).has_value());
  EXPECT_EQ(BoundAccount(WithAccount(core::Context::Background(), " 42 ")), "42");
}

}  // namespace
}  // namespace tavelund::market
