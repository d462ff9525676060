// FetchMine: the teacher's own submission, read back from the relay by its id.
#include "core/json_value.h"
#include "core/strings.h"
#include "market/errors.h"
#include "market/ids.h"
#include "market/relay_status_error.h"
#include "market/remote_submission.h"
#include "market/submitter.h"

namespace tavelund::market {

namespace {

// Returns a pointer into `object`, not a copy, so it is good only while the parsed reply lives;
// nullptr means the key is absent. If a key occurs twice, the first one counts.
const json::Value* Member(const json::Value& object, std::string_view key) {
  for (const json::Member& member : object.members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

}  // namespace

core::Result<RemoteSubmission> Submitter::FetchMine(const core::Context& ctx,
                                                    const std::string& id) const {
  // The session comes before the id check, so a signed-out teacher with a blank id gets the
  // sign-in error, not "not found".
  Session session = TRY(ValidSession(ctx));
  if (core::TrimSpace(id).empty()) return ErrSubmissionNotFound;
  // The id goes out as passed, untrimmed; escaping keeps a "&" or "=" inside it from adding query
  // parameters.
  core::HttpRequest request{
      .method = "GET",
      .url = Endpoint("/api/classroom/relay/market-submissions") + "?scope=mine&id=" +
             QueryEscape(id)};
  core::Result<std::string> body = Do(ctx, session, std::move(request));
  if (!body) {
    const RelayStatus* refusal = AsRelayStatus(body.error());
    // Only a 404 means absence. Any other refusal, and a failed transfer that carries no
    // RelayStatus, falls through to the wrapped error below.
    if (refusal != nullptr && refusal->status == 404) {
      // Absent for the account signed in now; if that is no longer the bound one, say so instead.
      TRY(ValidSession(ctx));
      return ErrSubmissionNotFound;
    }
    return core::Errorf("출품 상태 확인 실패: {}", body.error());
  }

  core::Result<json::ParsedValue> parsed = json::ParseFirst(*body);
  // A successful status with an unreadable body proves neither that the entry exists nor that it
  // is absent, hence "uncertain" and not "not found".
  if (!parsed || parsed->value.kind != json::Kind::kObject) return ErrSubmissionUncertain;
  const json::Value& reply = parsed->value;
  const json::Value* success = Member(reply, "success");
  const json::Value* submission = Member(reply, "submission");
  if (success == nullptr || success->kind != json::Kind::kBool || !success->boolean ||
      submission == nullptr || submission->kind != json::Kind::kObject) {
    return ErrSubmissionUncertain;
  }
  const json::Value* got_id = Member(*submission, "id");
  // Compared exactly with the id as passed: asking for "s1 " fails on a record that names "s1".
  if (got_id == nullptr || got_id->kind != json::Kind::kString || got_id->text != id) {
    return ErrSubmissionUncertain;
  }
  // A missing (or null) author never matches.
  const json::Value* author = Member(*submission, "authorUserId");
  if (author == nullptr || author->kind == json::Kind::kNull ||
      TextForm(*author) != core::TrimSpace(session.UserID)) {
    return ErrNotSubmissionOwner;
  }
  return RemoteFromRecord(id, *submission);
}

}  // namespace tavelund::market
