// The plain records of a marketplace submission: what is submitted, the persisted plan of one
// attempt, the receipt, the relay's record of an entry read back, and an update's input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "core/context.h"
#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace tavelund::market {

// The platform deployment a submission comes from (a deployment store record).
struct SourceDeployment {
  std::int64_t appId = 0;
  std::int64_t seq = 0;
  std::string digest;
  std::string url;
  std::string artifactSha256;  // lower-case hexadecimal SHA-256 of the deployed archive
};
constexpr auto JsonFields(std::type_identity<SourceDeployment>) {
  using S = SourceDeployment;
  return std::tuple{json::Field("appId", &S::appId), json::Field("seq", &S::seq),
                    json::Field("digest", &S::digest), json::Field("url", &S::url),
                    json::Field("artifactSha256", &S::artifactSha256)};
}

// The ids and artifact of one submission attempt, persisted by the caller before anything is
// posted so that a retry reuses them.
struct Plan {
  std::string submissionId;
  std::string requestId;
  std::string artifactId;      // the relay's id of the uploaded artifact
  std::string artifactSha256;  // lower-case hexadecimal SHA-256 of the uploaded bytes
  std::string fileName;
  std::int64_t size = 0;
  bool operator==(const Plan&) const = default;
};
constexpr auto JsonFields(std::type_identity<Plan>) {
  return std::tuple{json::Field("submissionId", &Plan::submissionId),
                    json::Field("requestId", &Plan::requestId),
                    json::Field("artifactId", &Plan::artifactId),
                    json::Field("artifactSha256", &Plan::artifactSha256),
                    json::Field("fileName", &Plan::fileName), json::Field("size", &Plan::size)};
}

// The outcome of a submission or an update.
struct Receipt {
  std::string submissionId;
  std::string artifactId;
  std::string fileName;
  std::int64_t size = 0;
  std::string sha256;
  std::string status;  // pending, approved, rejected, revision_requested, ...
  std::string submittedAt;
  bool deploymentLinked = false;
  std::string deploymentNotice;  // why the entry has no deployment link; omitted when empty
};
constexpr auto JsonFields(std::type_identity<Receipt>) {
  using R = Receipt;
  return std::tuple{json::Field("submissionId", &R::submissionId),
                    json::Field("artifactId", &R::artifactId),
                    json::Field("fileName", &R::fileName), json::Field("size", &R::size),
                    json::Field("sha256", &R::sha256), json::Field("status", &R::status),
                    json::Field("submittedAt", &R::submittedAt),
                    json::Field("deploymentLinked", &R::deploymentLinked),
                    json::OmitEmpty("deploymentNotice", &R::deploymentNotice)};
}

// Called with a fresh plan; persists it and gives the plan to go on with.
using PlannedHook = std::function<core::Result<Plan>(const Plan&)>;
// Called with the plan right before every post of the submission record.
using BeforeSendHook = std::function<core::Error(const Plan&)>;

// The input of Submit.
struct Request {
  std::string Slug;
  std::string ProjectPath;  // absolute project root for the inspection and packaging hooks
  std::string Title;        // required
  std::string Description;
  std::string Category;  // blank: "수업자료"
  std::string Audience;  // blank: "student_distributable"
  json::Value Copyright;  // passed through when it is an object with members
  std::string Pricing;    // "" or "free"
  std::int64_t PriceAmount = 0;
  std::optional<SourceDeployment> Deployment;  // the deployment to link to the entry
  std::optional<Plan> Resume;                  // the persisted plan of an earlier attempt
  PlannedHook OnPlanned;
  BeforeSendHook BeforeSend;
};

// The relay's record of one of the teacher's submissions.
struct RemoteSubmission {
  std::string ID;  // the id asked for
  std::string Status;
  std::string ArtifactID;
  std::string SubmittedAt;
  std::string DeploymentAppID;  // text form of serverVerification.deployment.appId, or ""
  std::int64_t DeploymentSeq = 0;
  std::string BoundSha256;  // lower case, or ""
  json::Value Record;       // the whole submission object, numbers as written

  // Whether the relay states that the entry is linked to `deployment`.
  bool LinkedTo(const std::optional<SourceDeployment>& deployment) const;
};

// The caller's gate on an update, given the freshly read remote record.
using AllowedHook = std::function<core::Error(const RemoteSubmission&)>;

// The input of Update.
struct UpdateRequest {
  std::string SubmissionID;
  std::optional<SourceDeployment> Deployment;
  bool Link = false;  // attach a fresh deployment link, or send the entry again unchanged
  AllowedHook Allowed;
};

}  // namespace tavelund::market
