// getDeploymentRegistration and updateDeploymentSubmission: the registration of one deployment,
// refreshed from the relay, and the changes the interface may offer on it.
#include <utility>

#include "core/json.h"
#include "core/strings.h"
#include "market/errors.h"
#include "market/remote_submission.h"
#include "modules/market/deployment_keys.h"
#include "modules/market/market_module.h"

namespace tavelund::modules::market {

namespace {

// Both sides use this test: the status read to offer canResubmit, and the update's Allowed
// callback to judge the relay's own entry. An unlisted status, an empty one included, gives false.
bool MaySendAgain(std::string_view status) {
  return status == "rejected" || status == "revision_requested";
}

}  // namespace

core::Result<RegistrationReply> Module::GetDeploymentRegistration(
    const core::Context& ctx, const RegistrationRequest& request) {
  if (!request.ref().Valid()) return ErrInvalidDeploymentRef;
  return DeploymentStatus(ctx, request.slug, request.ref());
}

core::Result<SubmitReply> Module::UpdateDeploymentSubmission(const core::Context& ctx,
                                                             const RegistrationRequest& request) {
  // UpdateDeployment treats whatever is not "link" as a resubmit, so unknown actions have to be
  // stopped here; they share the error of an invalid reference.
  if (!request.ref().Valid() || (request.action != "link" && request.action != "resubmit")) {
    return ErrInvalidDeploymentRef;
  }
  return UpdateDeployment(ctx, request.slug, request.action, request.ref());
}

core::Result<RegistrationReply> Module::DeploymentStatus(const core::Context& ctx,
                                                         const std::string& slug,
                                                         DeploymentRef ref) {
  RegistrationReply reply;
  core::Result<Lookup> found = LookUp(ctx, slug, ref);
  // Two failures become plain answers: without a sign-in the reply goes back untouched, and a
  // missing record still names the signed-in account if a session can be read.
  if (!found) {
    if (core::Is(found.error(), relay::ErrMarketSignInRequired)) return reply;
    if (core::Is(found.error(), ErrDeploymentRecordMissing)) {
      reply.signedIn = true;
      if (std::optional<relay::Session> session = CurrentSession(ctx)) {
        reply.account = session->UserID;
      }
      return reply;
    }
    return found.error();
  }
  const std::string& account = found->session.UserID;
  reply.recorded = true;
  reply.signedIn = true;
  reply.account = account;
  reply.inFlight = IsInFlight(InFlightKey(slug, ref, account));
  reply.canLink = false;
  reply.canResubmit = false;
  const std::optional<deploy::MarketRegistration>& registration = found->registration;
  const core::Context bound = relay::WithAccount(ctx, account);
  // Without a submitted registration, or while a submission or update holds the in-flight key, the
  // answer ends here and the relay is not asked.
  if (!registration || registration->State != "submitted" || reply.inFlight) return reply;

  relay::Receipt receipt;
  // The refresh below overwrites only some fields of the stored receipt, so one that cannot be
  // read ends it.
  if (json::Read(registration->Receipt.text, receipt)) return reply;
  const relay::SourceDeployment deployment = SourceOf(found->record);
  core::Result<relay::RemoteSubmission> remote =
      submitter_.FetchMine(bound, registration->SubmissionID);
  // Gone covers both an entry the relay returns as withdrawn and an error saying it has none.
  // Other errors go to the stale branch below.
  const bool gone = remote ? relay::IsWithdrawn(*remote)
                           : core::Is(remote.error(), relay::ErrSubmissionNotFound);
  if (gone) {
    // The relay no longer keeps the entry: the next submission starts over with new ids.
    const std::string submission_id = registration->SubmissionID;
    (void)UpdateRegistration(bound, slug, ref,
                             [&](std::optional<deploy::MarketRegistration> existing)
                                 -> core::Result<std::optional<deploy::MarketRegistration>> {
                               // The id is compared again inside the update because the
                               // registration may have been replaced since LookUp read it; one
                               // with another id is kept.
                               if (existing && existing->SubmissionID == submission_id) {
                                 return std::nullopt;
                               }
                               return existing;
                             });
    reply.withdrawn = true;
    return reply;
  }
  if (!remote) {
    // A changed account is an error. Other relay failures give the stored receipt marked stale,
    // with canResubmit judged by the stored status and canLink left false.
    if (core::Is(remote.error(), relay::ErrAccountChanged)) return remote.error();
    reply.stale = true;
    reply.receipt = registration->Receipt;
    reply.canResubmit = MaySendAgain(receipt.status);
    return reply;
  }

  // A blank status from the relay keeps the stored one.
  if (!core::TrimSpace(remote->Status).empty()) receipt.status = remote->Status;
  receipt.deploymentLinked = remote->LinkedTo(deployment);
  // An entry without a bound hash never matches. The recorded hash is lowered first, so "AB12" in
  // the record matches "ab12" from the relay.
  const bool matches =
      !remote->BoundSha256.empty() &&
      remote->BoundSha256 == core::ToLowerAscii(found->record.ArtifactSha256);
  // An unlinked entry whose hash matches takes neither branch and keeps the notice it was stored
  // with.
  if (receipt.deploymentLinked) {
    receipt.deploymentNotice.clear();
  } else if (!matches) {
    receipt.deploymentNotice = relay::ErrDeploymentMismatch.message();
  }
  (void)SaveSubmitted(bound, slug, ref, receipt, PlanOf(*registration));
  reply.receipt = json::Raw{json::Write(receipt)};
  // For example, an unlinked entry with a matching hash and status "rejected" offers both linking
  // and resubmitting; with "approved" it offers neither.
  reply.canLink = matches && !receipt.deploymentLinked && receipt.status != "approved";
  reply.canResubmit = MaySendAgain(receipt.status);
  return reply;
}

core::Result<SubmitReply> Module::UpdateDeployment(const core::Context& ctx,
                                                   const std::string& slug,
                                                   const std::string& action, DeploymentRef ref) {
  Lookup found = TRY(LookUp(ctx, slug, ref));
  if (!found.registration || found.registration->State != "submitted") return ErrNotSubmittedYet;
  const deploy::MarketRegistration registration = *found.registration;
  const std::string account = found.session.UserID;
  const core::Context bound = relay::WithAccount(ctx, account);
  const std::string key = InFlightKey(slug, ref, account);
  // SubmitDeployment claims the same key, so a submission and an update of one deployment by one
  // account exclude each other. The scope object comes after the claim, so a refused call does not
  // end the claim of the running one.
  if (!Begin(key)) return ErrSubmitInFlight;
  InFlightScope done([&] { End(key); });

  const relay::SourceDeployment deployment = SourceOf(found.record);
  const bool link = action == "link";
  relay::UpdateRequest request{
      .SubmissionID = registration.SubmissionID,
      .Deployment = deployment,
      .Link = link,
      .Allowed = [&](const relay::RemoteSubmission& remote) -> core::Error {
        // The check reads the relay's entry, not the stored receipt, whose status may be older. An
        // empty error lets the update go on.
        if (!link && !MaySendAgain(remote.Status)) {
          return core::Error::New("반려되거나 수정 요청을 받은 출품만 다시 신청할 수 있습니다");
        }
        if (link && (remote.LinkedTo(deployment) || remote.Status == "approved")) {
          return core::Error::New("이미 이 배포 링크가 연결됐거나 승인된 출품입니다");
        }
        return {};
      }};
  relay::Receipt receipt = TRY(submitter_.Update(bound, request).receipt);
  // The file name and size are taken from the registration, so the saved receipt describes the
  // artifact registered for this submission.
  receipt.fileName = registration.FileName;
  receipt.size = registration.Size;
  // The relay has accepted the change by now, so a failed save gets its own message instead of
  // looking like a refused update.
  if (core::Error err = SaveSubmitted(bound, slug, ref, receipt, PlanOf(registration))) {
    return core::Error::New(
        "수정은 접수됐지만 이 기기에 기록하지 못했습니다. 배포 창을 다시 열면 최신 상태를 읽어 "
        "옵니다");
  }
  return SubmitReply{.receipt = json::Raw{json::Write(receipt)}, .account = account};
}

}  // namespace tavelund::modules::market
