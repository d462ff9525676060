// submitProject and getSubmitReadiness.
#include <utility>

#include "core/json.h"
#include "core/log.h"
#include "market/errors.h"
#include "market/ids.h"
#include "modules/market/deployment_keys.h"
#include "modules/market/market_module.h"

namespace tavelund::modules::market {

core::Result<ReadinessReply> Module::GetSubmitReadiness(const core::Context& ctx) {
  // Readiness means only that a session was found; no project or deployment is looked at.
  return ReadinessReply{.canSubmit = CurrentSession(ctx).has_value()};
}

core::Result<SubmitReply> Module::SubmitProject(const core::Context& ctx,
                                                const SubmitRequest& payload) {
  if (!projects_) return core::Error::New("프로젝트 목록을 열 수 없습니다");
  tavelund::workspace::Project project = TRY(projects_->GetProject(payload.slug));
  relay::Request request;
  // The slug and path come from the registry's project; the payload's slug serves only to find it.
  request.Slug = project.Slug;
  request.ProjectPath = project.Path;
  request.Title = payload.title;
  request.Description = payload.description;
  request.Category = payload.category;
  request.Audience = payload.audience;
  request.Pricing = payload.pricing;
  request.PriceAmount = payload.priceAmount;
  request.Copyright = payload.copyright;
  // Without a deployment the request goes straight to the submitter: no in-flight key, no stored
  // registration, and no account in the reply.
  if (!payload.deployment) {
    relay::Receipt receipt = TRY(submitter_.Submit(ctx, request));
    return SubmitReply{.receipt = json::Raw{json::Write(receipt)}};
  }
  if (!payload.deployment->Valid()) return ErrInvalidDeploymentRef;
  return SubmitDeployment(ctx, project.Slug, *payload.deployment, std::move(request));
}

// Submits a recorded deployment so that a broken attempt can be taken up again. The ids are stored
// as pending first, the artifact once it is planned, and the receipt last. Each later change
// compares the submission id again, so a registration replaced meanwhile is not overwritten by
// this attempt.
core::Result<SubmitReply> Module::SubmitDeployment(const core::Context& ctx,
                                                   const std::string& slug, DeploymentRef ref,
                                                   relay::Request request) {
  Lookup found = TRY(LookUp(ctx, slug, ref));
  const std::string account = found.session.UserID;
  // From here every relay request and store change is refused if another account signs in.
  const core::Context bound = relay::WithAccount(ctx, account);
  const std::string key = InFlightKey(slug, ref, account);
  if (!Begin(key)) return ErrSubmitInFlight;
  InFlightScope done([&] { End(key); });

  std::optional<deploy::MarketRegistration> registration =
      TRY(UpdateRegistration(bound, slug, ref, [](std::optional<deploy::MarketRegistration> current)
                                 -> core::Result<std::optional<deploy::MarketRegistration>> {
        // A registration that has a submission id is reused unchanged, so a retry carries the same
        // ids. If an attempt stops after storing id A, the next call resumes with A instead of
        // creating a second entry.
        if (current && !current->SubmissionID.empty()) return current;
        return deploy::MarketRegistration{.State = "pending",
                                          .SubmissionID = relay::NewRandomID(),
                                          .RequestID = relay::NewRandomID()};
      }));
  if (!registration) return ErrRegistrationChanged;
  // A finished submission is answered from the stored receipt, without calling the submitter.
  if (registration->State == "submitted" && !registration->Receipt.text.empty()) {
    return SubmitReply{.receipt = registration->Receipt, .account = account,
                       .alreadySubmitted = true};
  }

  request.Deployment = SourceOf(found.record);
  request.Resume = PlanOf(*registration);
  // Holds the plan as last stored. OnPlanned replaces it during Submit, and the error handling and
  // the final save below read it afterwards, so it must outlive the callbacks that capture it.
  relay::Plan current = *request.Resume;
  // Gives back the plan as stored, which may differ from the one passed in: if artifact "a1" is
  // already recorded and the plan names "a2", the result names "a1". The submitter has to go on
  // with the returned plan.
  request.OnPlanned = [&](const relay::Plan& plan) -> core::Result<relay::Plan> {
    std::optional<deploy::MarketRegistration> stored = TRY(UpdateRegistration(
        bound, slug, ref,
        [&](std::optional<deploy::MarketRegistration> existing)
            -> core::Result<std::optional<deploy::MarketRegistration>> {
          if (!existing || existing->SubmissionID != plan.submissionId) {
            return ErrRegistrationChanged;
          }
          // An artifact recorded by an earlier attempt wins, so the client asks the relay first.
          if (existing->ArtifactID.empty()) {
            existing->ArtifactID = plan.artifactId;
            existing->ArtifactSha256 = plan.artifactSha256;
            existing->FileName = plan.fileName;
            existing->Size = plan.size;
          }
          return existing;
        }));
    if (!stored) return ErrRegistrationChanged;
    current = PlanOf(*stored);
    return current;
  };
  // The update is run for its check alone: the callback hands the registration back unchanged, and
  // an error tells the submitter that it is no longer pending or has another id.
  request.BeforeSend = [&](const relay::Plan& plan) -> core::Error {
    return UpdateRegistration(bound, slug, ref,
                              [&](std::optional<deploy::MarketRegistration> existing)
                                  -> core::Result<std::optional<deploy::MarketRegistration>> {
                                if (!existing || existing->State != "pending" ||
                                    existing->SubmissionID != plan.submissionId) {
                                  return ErrRegistrationChanged;
                                }
                                return existing;
                              })
        .err();
  };

  core::Result<relay::Receipt> receipt = submitter_.Submit(bound, request);
  if (!receipt) {
    const core::Error& err = receipt.error();
    using Registration = std::optional<deploy::MarketRegistration>;
    // Stays empty for other errors, so the registration keeps its ids and artifact for the next
    // attempt.
    Change change;
    if (core::Is(err, relay::ErrSubmissionWithdrawn)) {
      // The next attempt starts over with new ids.
      change = [&](Registration existing) -> core::Result<Registration> {
        if (existing && existing->SubmissionID == current.submissionId) return std::nullopt;
        return existing;
      };
    } else if (core::Is(err, relay::ErrArtifactLost)) {
      // The next attempt uploads again under the same ids.
      change = [&](Registration existing) -> core::Result<Registration> {
        // Clearing the artifact id is what lets OnPlanned record a new artifact, since it fills
        // only an empty one. The submission and request ids stay.
        if (existing && existing->State == "pending" &&
            existing->SubmissionID == current.submissionId) {
          existing->ArtifactID.clear();
          existing->ArtifactSha256.clear();
          existing->FileName.clear();
          existing->Size = 0;
        }
        return existing;
      };
    }
    if (change) {
      // A failure here is only logged, so that the caller still gets the relay's error, which is
      // the cause.
      if (core::Error failed = UpdateRegistration(bound, slug, ref, change).err()) {
        core::Logf("market: registration of {} not updated: {}", key, failed);
      }
    }
    return err;
  }
  // The relay has the entry; a registration not written now is repaired by the next status read
  // or submission, whose ids the relay recognises.
  if (core::Error err = SaveSubmitted(bound, slug, ref, *receipt, current)) {
    core::Logf("market: receipt of {} not recorded: {}", key, err);
  }
  return SubmitReply{.receipt = json::Raw{json::Write(*receipt)}, .account = account};
}

}  // namespace tavelund::modules::market
