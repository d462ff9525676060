// Small conversions the market module's handlers share.
#pragma once

#include <string>

#include "deploy/deployment_store.h"
#include "market/records.h"
#include "modules/market/payloads.h"

namespace tavelund::modules::market {

// "<slug>|<appId>|<seq>|<user id as the session gives it>".
inline std::string InFlightKey(const std::string& slug, DeploymentRef ref,
                               const std::string& user_id) {
  // For slug "lesson", appId 7, seq 3 and user "u1" this gives "lesson|7|3|u1"; another account or
  // another seq gives another key and does not block this one.
  return slug + "|" + std::to_string(ref.appId) + "|" + std::to_string(ref.seq) + "|" + user_id;
}

inline tavelund::market::SourceDeployment SourceOf(const deploy::DeploymentRecord& record) {
  return {.appId = record.AppID,
          .seq = record.Seq,
          .digest = record.Digest,
          .url = record.URL,
          .artifactSha256 = record.ArtifactSha256};
}

// Carries the stored ids over instead of making new ones, so a resumed submission keeps its
// identity.
inline tavelund::market::Plan PlanOf(const deploy::MarketRegistration& registration) {
  return {.submissionId = registration.SubmissionID,
          .requestId = registration.RequestID,
          .artifactId = registration.ArtifactID,
          .artifactSha256 = registration.ArtifactSha256,
          .fileName = registration.FileName,
          .size = registration.Size};
}

// Ends an in-flight key on every way out of the scope.
template <typename End>
class InFlightScope {
 public:
  explicit InFlightScope(End end) : end_(std::move(end)) {}
  // Runs unconditionally, so create the scope only once the key has been taken. `end_` must not
  // throw: an exception leaving a destructor terminates the process.
  ~InFlightScope() { end_(); }
  // A copy would end the same key twice. Deleting the copy operations also leaves the class
  // without moves.
  InFlightScope(const InFlightScope&) = delete;
  InFlightScope& operator=(const InFlightScope&) = delete;

 private:
  End end_;
};

}  // namespace tavelund::modules::market
