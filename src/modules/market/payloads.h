// The market module's requests and replies, declared once for reading and writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/json.h"

namespace tavelund::modules::market {

// A deployment of the project: its platform app and revision; valid when both are above 0.
struct DeploymentRef {
  std::int64_t appId = 0;
  std::int64_t seq = 0;
  bool Valid() const { return appId > 0 && seq > 0; }
};
constexpr auto JsonFields(std::type_identity<DeploymentRef>) {
  return std::tuple{json::Field("appId", &DeploymentRef::appId),
                    json::Field("seq", &DeploymentRef::seq)};
}

struct SubmitRequest {
  std::string slug;
  std::string title;
  std::string description;
  std::string category;
  std::string audience;
  std::string pricing;
  std::int64_t priceAmount = 0;
  json::Value copyright;  // an object, or absent
  std::optional<DeploymentRef> deployment;
};
constexpr auto JsonFields(std::type_identity<SubmitRequest>) {
  using R = SubmitRequest;
  return std::tuple{json::Field("slug", &R::slug),
                    json::Field("title", &R::title),
                    json::Field("description", &R::description),
                    json::Field("category", &R::category),
                    json::Field("audience", &R::audience),
                    json::Field("pricing", &R::pricing),
                    json::Field("priceAmount", &R::priceAmount),
                    json::OmitEmpty("copyright", &R::copyright),
                    json::OmitEmpty("deployment", &R::deployment)};
}

// getDeploymentRegistration's payload; updateDeploymentSubmission's adds the action.
struct RegistrationRequest {
  std::string slug;
  std::string action;  // "link" or "resubmit"
  std::int64_t appId = 0;
  std::int64_t seq = 0;
  DeploymentRef ref() const { return {appId, seq}; }
};
constexpr auto JsonFields(std::type_identity<RegistrationRequest>) {
  using R = RegistrationRequest;
  return std::tuple{json::Field("slug", &R::slug), json::OmitEmpty("action", &R::action),
                    json::Field("appId", &R::appId), json::Field("seq", &R::seq)};
}

// submitProject's and updateDeploymentSubmission's answer.
struct SubmitReply {
  bool success = true;
  json::Raw receipt;
  std::string account;  // the session's user id; absent for a submission without a deployment
  bool alreadySubmitted = false;
};
constexpr auto JsonFields(std::type_identity<SubmitReply>) {
  using R = SubmitReply;
  return std::tuple{json::Field("success", &R::success), json::Field("receipt", &R::receipt),
                    json::OmitEmpty("account", &R::account),
                    json::OmitEmpty("alreadySubmitted", &R::alreadySubmitted)};
}

struct ReadinessReply {
  bool canSubmit = false;
};
constexpr auto JsonFields(std::type_identity<ReadinessReply>) {
  return std::tuple{json::Field("canSubmit", &ReadinessReply::canSubmit)};
}

// getDeploymentRegistration's answer: what the interface may offer for one deployment.
struct RegistrationReply {
  json::Raw receipt;  // written null when empty
  bool recorded = false;
  bool signedIn = false;
  std::string account;
  bool inFlight = false;
  std::optional<bool> canLink;      // present once the deployment record was found
  std::optional<bool> canResubmit;  // likewise
  bool withdrawn = false;
  bool stale = false;
};
constexpr auto JsonFields(std::type_identity<RegistrationReply>) {
  using R = RegistrationReply;
  return std::tuple{json::Field("receipt", &R::receipt),
                    json::Field("recorded", &R::recorded),
                    json::Field("signedIn", &R::signedIn),
                    json::OmitEmpty("account", &R::account),
                    json::Field("inFlight", &R::inFlight),
                    json::OmitEmpty("canLink", &R::canLink),
                    json::OmitEmpty("canResubmit", &R::canResubmit),
                    json::OmitEmpty("withdrawn", &R::withdrawn),
                    json::OmitEmpty("stale", &R::stale)};
}

}  // namespace tavelund::modules::market
