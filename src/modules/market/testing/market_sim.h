// The market module against tavelund-platform-sim: two signed-in teachers (accounts 42 and 43),
// a device token of 42, a project deployed to app 101 and recorded in a deployment store of the
// test's own, and an HTTP client between the module and the relay that a test can use to stop a
// submission at any request (before it is sent, or after the relay answered it).
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/context.h"
#include "core/http_client.h"
#include "core/json_value.h"
#include "deploy/attestation.h"
#include "deploy/deployment_store.h"
#include "market/session.h"
#include "modules/market/market_module.h"
#include "simulator/testing/running_simulator.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::market::testing {

// Passes requests on to the simulator. `before` may answer instead (the request is then never
// sent); `after` sees the simulator's answer and may replace it (a reply lost on the way back).
class SteppedClient final : public core::HttpClient {
 public:
  using Before = std::function<std::optional<core::Result<core::HttpResponse>>(const core::HttpRequest&)>;
  using After = std::function<std::optional<core::Result<core::HttpResponse>>(
      const core::HttpRequest&, const core::Result<core::HttpResponse>&)>;

  explicit SteppedClient(std::shared_ptr<core::HttpClient> inner) : inner_(std::move(inner)) {}
  core::Result<core::HttpResponse> Do(const core::Context& ctx, const core::HttpRequest& request) override;

  void SetBefore(Before before);
  void SetAfter(After after);
  // Every request sent or stopped so far, as "METHOD path-after-relay/".
  std::vector<std::string> Log() const;
  std::size_t Count(std::string_view entry) const;

 private:
  std::shared_ptr<core::HttpClient> inner_;
  mutable std::mutex mu_;
  Before before_;
  After after_;
  std::vector<std::string> log_;
};

// The error a stopped request gives, as a broken connection would.
core::Error ConnectionLost();

class MarketSim {
 public:
  // Starts the simulator, signs both teachers in, deploys the project and records the deploy;
  // the project list and the deployment store live in `home`.
  static core::Result<std::unique_ptr<MarketSim>> Start(const std::filesystem::path& home);

  // A module over this fixture's registry, store, relay and sessions (a fresh one is like another
  // editor process over the same files).
  std::shared_ptr<Module> NewMarketModule();

  // Runs `operation` with `payload` as the signed-in teacher (or as `account`, when given).
  core::Partial<std::string> Invoke(Module& module, std::string_view operation,
                                    const std::string& payload,
                                    std::optional<std::string> account = std::nullopt);

  // The deployment's payload pieces.
  std::string SubmitPayload() const;
  std::string RefPayload(std::string_view action = "") const;

  // Who SessionOf answers for (nothing: signed out); "42" or "43".
  void SignInAs(std::optional<std::string> account);
  std::optional<std::string> signed_in() const;
  void SetTokenBlank(bool blank);

  // The relay's entries (GET /control/submissions).
  std::vector<json::Value> Submissions() const;
  core::Error Control(std::string_view path, std::string body) const;
  // The stored registration of `account` for the deployment, if any.
  std::optional<deploy::MarketRegistration> Registration(const std::string& account);

  SteppedClient& relay() { return *relay_; }
  deploy::DeploymentStore& store() { return *store_; }
  const sim::testing::RunningSimulator& sim() const { return *sim_; }
  std::int64_t app_id() const { return 101; }
  std::int64_t seq() const { return seq_; }
  const std::string& slug() const { return slug_; }
  const std::string& archive_sha256() const { return archive_sha256_; }
  const std::string& device_token() const { return device_token_; }
  // Deploys the project again (a newer revision of the same app); gives the new seq.
  core::Result<std::int64_t> DeployAgain();

 private:
  MarketSim() = default;
  std::optional<tavelund::market::Session> SessionFor(const core::Context& ctx) const;
  core::Result<std::int64_t> Deploy();

  std::unique_ptr<sim::testing::RunningSimulator> sim_;
  std::shared_ptr<core::HttpClient> http_;
  std::shared_ptr<SteppedClient> relay_;
  std::string auth_base_;
  std::string platform_base_;
  std::map<std::string, std::string> tokens_;  // account -> relay session token
  std::string device_token_;
  std::shared_ptr<deploy::AttestationClient> attestation_;  // the platform's, with device_token_
  std::string archive_;
  std::string archive_sha256_;
  std::string slug_ = "quiz";
  std::int64_t seq_ = 0;
  std::shared_ptr<tavelund::workspace::ProjectRegistry> projects_;
  std::unique_ptr<deploy::DeploymentStore> store_;
  mutable std::mutex mu_;
  std::optional<std::string> signed_in_ = "42";
  bool blank_token_ = false;
};

}  // namespace tavelund::modules::market::testing
