// The module as the application builds it, and the session it reads through the kernel.
#include <memory>
#include <utility>

#include "auth/authorize_url.h"
#include "core/json.h"
#include "deploy/attestation.h"
#include "kernel/registry.h"
#include "modules/market/market_module.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::market {

namespace {

// The members of auth/getSession's answer this module reads.
struct SignedInSession {
  // Starts false, so nobody counts as signed in until the answer says so.
  bool isLoggedIn = false;
  std::string userId;
  std::string name;
  std::string email;
  std::string token;
  std::string school;
};
// The type_identity tag carries no data; it only selects the overload. Argument-dependent lookup
// finds it through SignedInSession, so it has to stay in that type's namespace.
constexpr auto JsonFields(std::type_identity<SignedInSession>) {
  using S = SignedInSession;
  return std::tuple{json::Field("isLoggedIn", &S::isLoggedIn), json::Field("userId", &S::userId),
                    json::Field("name", &S::name),           json::Field("email", &S::email),
                    json::Field("token", &S::token),         json::Field("school", &S::school)};
}

}  // namespace

std::optional<relay::Session> SessionFromAuthModule(const core::Context& ctx) {
  core::Partial<std::string> answer =
      kernel::DefaultRegistry().Invoke(ctx, "auth", "getSession", "{}");
  if (answer.error || !answer.has_value()) return std::nullopt;
  SignedInSession session;
  // json::Read returns an error that tests true on failure, so the short circuit keeps a partly
  // read session from being looked at.
  if (json::Read(answer.value, session) || !session.isLoggedIn) return std::nullopt;
  // The values are passed on unchecked, even a blank token; Module::CurrentSession then drops a
  // session that is not Valid().
  return relay::Session{.Token = session.token,
                        .UserID = session.userId,
                        .Name = session.name,
                        .Email = session.email,
                        .School = session.school};
}

std::shared_ptr<Module> NewModule() {
  // Held by shared pointer because the Attest lambda outlives this function: its capture keeps the
  // client alive as long as the hook exists.
  auto attestation = std::make_shared<const deploy::AttestationClient>(deploy::NewAttestationClient());
  relay::Submitter submitter{
      .BaseURL = tavelund::auth::ResolveAuthBaseURL(),
      .HTTPClient = core::NewCurlHttpClient(),
      .SessionOf = SessionFromAuthModule,
      .Inspect = nullptr,  // the deploy inspection
      .Package = nullptr,  // the deploy packing
      .Now = nullptr,      // the system clock
      .NewID = nullptr,    // NewRandomID
      .Attest = [attestation](const core::Context& ctx, std::int64_t app_id,
                              std::string_view nonce) -> core::Result<std::string> {
        return attestation->Attest(ctx, app_id, nonce);
      },
  };
  return std::make_shared<Module>(tavelund::workspace::DefaultRegistryInstance(),
                                  std::move(submitter));
}

// NewModule only stores SessionFromAuthModule and does not call it; auth is looked up by name
// whenever a request needs the session.
void Register() { kernel::MustRegister(NewModule()); }

}  // namespace tavelund::modules::market
