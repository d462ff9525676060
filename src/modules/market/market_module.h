// The `market` module: puts a deployed project on the marketplace and follows the entry. It wires
// the relay client to the signed-in session of the auth module, the deploy inspection and packing
// and the platform's attestation, and keeps per deployment and market account a registration in
// the deployment store, so that an interrupted submission resumes with the same ids, a submitted
// deployment is not sent again, and two clicks cannot send the same deployment at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "deploy/deployment_store.h"
#include "kernel/module.h"
#include "kernel/operation_table.h"
#include "market/submitter.h"
#include "modules/market/errors.h"
#include "modules/market/payloads.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::market {

namespace relay = tavelund::market;

class Module final : public kernel::Module, public kernel::CapabilityGate {
 public:
  // `projects` finds a project's folder by slug; `submitter` is the relay client with its hooks.
  Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> projects, relay::Submitter submitter);

  // Nothing to prepare; always succeeds.
  core::Error Init(const core::Context& ctx) override;

  // submitProject, getSubmitReadiness, getDeploymentRegistration and updateDeploymentSubmission
  // (payloads read leniently: unknown keys are ignored). An unreadable submitProject payload gives
  // "출품 요청을 읽지 못했습니다" (a blank one is an empty request); an unreadable payload of the two
  // deployment operations gives ErrInvalidDeploymentRef. Unknown operations: "선언되지 않은
  // 동작입니다: <operation>".
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;

  kernel::ModuleManifest Manifest() const override;

  // submitProject: market:submit; getSubmitReadiness and getDeploymentRegistration: market:read;
  // anything else: none.
  std::string RequiredCapability(std::string_view operation) const override;

  // The store every operation uses from now on (null: the process-wide store). Set it before the
  // module serves requests; the store must outlive the module.
  void UseDeploymentStore(deploy::DeploymentStore* store);

  static const kernel::OperationTable<Module>& Operations();

 private:
  // The rows' handlers.
  core::Result<SubmitReply> SubmitProject(const core::Context&, const SubmitRequest&);
  core::Result<ReadinessReply> GetSubmitReadiness(const core::Context&);
  core::Result<RegistrationReply> GetDeploymentRegistration(const core::Context&,
                                                            const RegistrationRequest&);
  core::Result<SubmitReply> UpdateDeploymentSubmission(const core::Context&,
                                                       const RegistrationRequest&);

  // What a submission or an update of one deployment starts from.
  struct Lookup {
    std::optional<deploy::MarketRegistration> registration;  // the session's account's
    relay::Session session;
    deploy::DeploymentRecord record;
  };
  using Change = deploy::DeploymentStore::RegistrationUpdate;

  deploy::DeploymentStore& Store();
  // The signed-in session, when present and valid.
  std::optional<relay::Session> CurrentSession(const core::Context& ctx) const;
  // ErrAccountChanged when `ctx` is bound to an account that is no longer the signed-in one.
  core::Error StillBoundAccount(const core::Context& ctx) const;
  // Errors: ErrMarketSignInRequired, the store's, ErrDeploymentRecordMissing.
  core::Result<Lookup> LookUp(const core::Context& ctx, const std::string& slug, DeploymentRef ref);
  // Changes the bound account's registration; `change` runs only while that account is still
  // signed in. Errors: ErrAccountChanged (also for an unbound context), the store's, `change`'s.
  core::Result<std::optional<deploy::MarketRegistration>> UpdateRegistration(
      const core::Context& ctx, const std::string& slug, DeploymentRef ref, const Change& change);
  // Stores the receipt as the registration of `plan` ("submitted"); ErrRegistrationChanged when the
  // stored registration belongs to another submission.
  core::Error SaveSubmitted(const core::Context& ctx, const std::string& slug, DeploymentRef ref,
                            const relay::Receipt& receipt, const relay::Plan& plan);
  core::Result<SubmitReply> SubmitDeployment(const core::Context& ctx, const std::string& slug,
                                             DeploymentRef ref, relay::Request request);
  core::Result<RegistrationReply> DeploymentStatus(const core::Context& ctx,
                                                   const std::string& slug, DeploymentRef ref);
  core::Result<SubmitReply> UpdateDeployment(const core::Context& ctx, const std::string& slug,
                                             const std::string& action, DeploymentRef ref);

  // The in-flight guard: one submission or update per deployment and account at a time.
  bool Begin(const std::string& key);
  void End(const std::string& key);
  bool IsInFlight(const std::string& key) const;

  std::shared_ptr<tavelund::workspace::ProjectRegistry> projects_;
  const relay::Submitter submitter_;
  deploy::DeploymentStore* deployments_ = nullptr;  // null: DefaultDeploymentStore()
  mutable std::mutex in_flight_mu_;                  // guards in_flight_
  std::set<std::string> in_flight_;
};

// The module as the application runs it: the process-wide project registry, the relay at the
// sign-in service's base URL, the session of auth/getSession, the deploy inspection and packing,
// and the platform's attestation client.
std::shared_ptr<Module> NewModule();

// The session of auth/getSession through the process-wide module registry; none when the call
// fails, its answer does not read, or nobody is signed in.
std::optional<relay::Session> SessionFromAuthModule(const core::Context& ctx);

// Registers NewModule() on the process-wide kernel.
void Register();

}  // namespace tavelund::modules::market
