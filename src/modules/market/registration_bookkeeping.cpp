// The registration kept beside each deployment record, per market account, and the in-flight
// guard: what lets a submission resume with its ids and stops one account acting for another.
#include <utility>

#include "core/json.h"
#include "core/strings.h"
#include "market/errors.h"
#include "modules/market/market_module.h"

namespace tavelund::modules::market {

// Asks the hook again on every call and caches nothing, so a sign-out or account switch shows at
// the next call. An unset hook counts as signed out.
std::optional<relay::Session> Module::CurrentSession(const core::Context& ctx) const {
  if (!submitter_.SessionOf) return std::nullopt;
  std::optional<relay::Session> session = submitter_.SessionOf(ctx);
  if (!session || !session->Valid()) return std::nullopt;
  return session;
}

// Compares the account bound to the context with the one signed in now. Bound to "42", a session
// for " 42 " passes, while one for "43" or no session at all gives ErrAccountChanged.
core::Error Module::StillBoundAccount(const core::Context& ctx) const {
  std::optional<std::string> bound = relay::BoundAccount(ctx);
  // An unbound context passes here; UpdateRegistration refuses it itself, since it needs the
  // account as a key.
  if (!bound) return {};
  std::optional<relay::Session> session = CurrentSession(ctx);
  if (!session || core::TrimSpace(session->UserID) != *bound) return relay::ErrAccountChanged;
  return {};
}

// The session is checked before the store, so a signed-out caller gets the sign-in error even when
// the record is missing too.
core::Result<Module::Lookup> Module::LookUp(const core::Context& ctx, const std::string& slug,
                                           DeploymentRef ref) {
  std::optional<relay::Session> session = CurrentSession(ctx);
  if (!session) return relay::ErrMarketSignInRequired;
  // TRY passes on a failure of the store; a record that does not exist arrives as an empty
  // optional and gets its own error.
  std::optional<deploy::DeploymentRecord> record = TRY(Store().Find(slug, ref.appId, ref.seq));
  if (!record) return ErrDeploymentRecordMissing;
  Lookup found{.registration = std::nullopt, .session = *std::move(session), .record = {}};
  // Registrations are keyed by user id, so one made by another account on the same deployment is
  // not returned; the field then stays empty.
  if (auto it = record->Market.find(found.session.UserID); it != record->Market.end()) {
    found.registration = it->second;
  }
  // Moved last, because the iterator above points into this record's Market map.
  found.record = *std::move(record);
  return found;
}

core::Result<std::optional<deploy::MarketRegistration>> Module::UpdateRegistration(
    const core::Context& ctx, const std::string& slug, DeploymentRef ref, const Change& change) {
  std::optional<std::string> bound = relay::BoundAccount(ctx);
  if (!bound) return relay::ErrAccountChanged;
  return Store().UpdateRegistration(
      slug, ref.appId, ref.seq, *bound,
      [&](std::optional<deploy::MarketRegistration> current)
          -> core::Result<std::optional<deploy::MarketRegistration>> {
        // Checked under the store's locks, so nothing is written for an account that signed out
        // or was switched while this operation ran.
        TRY(StillBoundAccount(ctx));
        return change(std::move(current));
      });
}

core::Error Module::SaveSubmitted(const core::Context& ctx, const std::string& slug,
                                  DeploymentRef ref, const relay::Receipt& receipt,
                                  const relay::Plan& plan) {
  const std::string encoded = json::Write(receipt);
  return UpdateRegistration(
             ctx, slug, ref,
             [&](std::optional<deploy::MarketRegistration> current)
                 -> core::Result<std::optional<deploy::MarketRegistration>> {
               // A stored "a" against a plan for "b" is refused, so a late receipt cannot
               // overwrite another submission. No registration, an empty id or the same id goes
               // through, which lets a resumed submission save its receipt again.
               if (current && !current->SubmissionID.empty() &&
                   current->SubmissionID != plan.submissionId) {
                 return ErrRegistrationChanged;
               }
               return deploy::MarketRegistration{.State = "submitted",
                                                 .SubmissionID = plan.submissionId,
                                                 .RequestID = plan.requestId,
                                                 .ArtifactID = plan.artifactId,
                                                 .ArtifactSha256 = plan.artifactSha256,
                                                 .FileName = plan.fileName,
                                                 .Size = plan.size,
                                                 .UpdatedAt = {},
                                                 .Receipt = json::Raw{encoded}};
             })
      .err();
}

// Looking and inserting happen under one lock, so of two simultaneous calls with a key just one
// gets true. A caller that got false must not call End, or it would release the other's claim.
bool Module::Begin(const std::string& key) {
  std::lock_guard lock(in_flight_mu_);
  return in_flight_.insert(key).second;
}

void Module::End(const std::string& key) {
  std::lock_guard lock(in_flight_mu_);
  in_flight_.erase(key);
}

// The answer can be outdated once the lock is released; to claim a key, use the result of Begin
// instead.
bool Module::IsInFlight(const std::string& key) const {
  std::lock_guard lock(in_flight_mu_);
  return in_flight_.contains(key);
}

}  // namespace tavelund::modules::market
