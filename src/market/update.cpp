// Update: link an existing entry to a deployment, or send it again after a rejection.
#include <array>

#include "core/json.h"
#include "core/strings.h"
#include "market/errors.h"
#include "market/relay_status_error.h"
#include "market/remote_submission.h"
#include "market/submission_record.h"
#include "market/submitter.h"

namespace tavelund::market {

namespace {

// Members of the relay's record that only the relay sets; an update does not send them back.
constexpr std::array<std::string_view, 11> kServerOwned = {
    "status",     "reviewComment",       "reviewedAt",          "submittedAt",
    "serverVerification",                "authorUserId",        "downloads",
    "revenue",    "submissionRequestId", "submissionRequestDigest", "artifactId"};

// The match is exact and case-sensitive, so "status" is held back while "Status" would be copied
// into the update.
bool IsServerOwned(std::string_view key) {
  for (std::string_view owned : kServerOwned) {
    if (owned == key) return true;
  }
  return false;
}

bool IsBlank(std::string_view text) { return core::TrimSpace(text).empty(); }

// Puts this operation's own prefix before the reason that NoticeReason takes from the notice, for
// link failures found before the post and for those the relay reports.
std::string LinkFailure(std::string_view notice) {
  return "배포 링크를 연결하지 못했습니다: " + std::string(NoticeReason(notice));
}

}  // namespace

// The entry is read first, and the checks, the precondition and the new record all rest on that
// one read. The `remote` handed back is this earlier reading, so after a success it still shows
// the state before the update.
Submitter::UpdateOutcome Submitter::Update(const core::Context& ctx,
                                           const UpdateRequest& request) const {
  core::Result<RemoteSubmission> fetched = FetchMine(ctx, request.SubmissionID);
  if (!fetched) return {.receipt = fetched.error(), .remote = std::nullopt};
  const RemoteSubmission& remote = *fetched;
  auto fail = [&](core::Error err) -> UpdateOutcome { return {.receipt = std::move(err), .remote = remote}; };
  // The caller's veto runs before a link is made or a record is posted; an unset hook allows the
  // update.
  if (request.Allowed) {
    if (core::Error err = request.Allowed(remote)) return fail(err);
  }

  // States what was read, so the relay can refuse if the entry has changed since. A blank status
  // with bound hash "ab12" gives {"status":"pending","artifactSha256":"ab12"}; without a bound
  // hash only the status is compared.
  JsonObject expected{{"status", StringValue(IsBlank(remote.Status) ? "pending" : remote.Status)}};
  if (!remote.BoundSha256.empty()) expected["artifactSha256"] = StringValue(remote.BoundSha256);

  std::optional<DeploymentLink> link;
  if (request.Link) {
    // Only the deployment's hash is lowercased: "AB12" matches a bound "ab12". An entry with no
    // bound hash cannot be linked, even if the deployment's hash is empty too.
    if (!request.Deployment || remote.BoundSha256.empty() ||
        remote.BoundSha256 != core::ToLowerAscii(request.Deployment->artifactSha256)) {
      return fail(ErrDeploymentMismatch);
    }
    core::Result<Session> session = ValidSession(ctx);
    if (!session) return fail(session.error());
    LinkAttempt attempt = AttachDeployment(ctx, request.Deployment, remote.BoundSha256, *session);
    if (!attempt.link) return fail(core::Error::New(LinkFailure(attempt.notice)));
    link = std::move(attempt.link);
  }

  // Members not known here are carried over unchanged, including an existing sourceDeployment when
  // no new link is made. The assignments after the loop must stay after it, so that they replace
  // copied members of the same name.
  JsonObject record;
  for (const json::Member& member : remote.Record.members) {
    if (!IsServerOwned(member.key)) record[member.key] = member.value;
  }
  record["id"] = StringValue(remote.ID);
  record["isUpdate"] = BoolValue(true);
  record["expected"] = ObjectValue(expected);
  if (link) record["sourceDeployment"] = RecordValue(*link);

  core::Result<SubmissionReply> reply = PostSubmission(ctx, json::Write(record));
  if (!reply) {
    const RelayStatus* refusal = AsRelayStatus(reply.error());
    // Tested before the status 400 case, so a changed entry is not reported as a link failure when
    // both apply.
    if (refusal != nullptr && refusal->code == "precondition_failed") {
      return fail(ErrSubmissionChanged);
    }
    // A 400 is blamed on the link only if one was sent; otherwise the relay's error is returned as
    // it is.
    if (link && refusal != nullptr && refusal->status == 400) {
      return fail(core::Error::New(LinkFailure(AttestationRejectedNotice(refusal->code))));
    }
    return fail(reply.error());
  }
  // A 2xx reply is not enough: it must report success for this same id.
  if (!reply->success || reply->submission.id != remote.ID) return fail(ErrSubmissionUnconfirmed);

  // Without a link request, a link already on the entry counts if it is to the request's
  // deployment.
  const bool linked = link.has_value() || (!request.Link && remote.LinkedTo(request.Deployment));
  Receipt receipt;
  receipt.submissionId = remote.ID;
  receipt.artifactId =
      IsBlank(reply->submission.artifactId) ? remote.ArtifactID : reply->submission.artifactId;
  // The reply carries no hash, so the one read at the start is used.
  receipt.sha256 = remote.BoundSha256;
  receipt.status = IsBlank(reply->submission.status) ? "pending" : reply->submission.status;
  receipt.submittedAt = IsBlank(reply->submission.submittedAt)
                            ? core::FormatRFC3339(CurrentTime())
                            : reply->submission.submittedAt;
  receipt.deploymentLinked = linked;
  receipt.deploymentNotice = linked ? std::string() : std::string(kLinkUnconfirmedNotice);
  return {.receipt = std::move(receipt), .remote = remote};
}

}  // namespace tavelund::market
