// The marketplace relay client: submits a deployed project as a free entry, reads the teacher's
// own entry back, and changes it. It keeps no state: every request re-reads the session through
// SessionOf and re-checks the context's account binding, and the caller persists plans through
// the request's hooks, so an interrupted submission resumes with the same ids and never creates a
// second entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/http_client.h"
#include "core/result.h"
#include "core/time.h"
#include "market/deployment_link.h"
#include "market/records.h"
#include "market/session.h"

namespace tavelund::market {

// The relay's reply to a posted submission record (new or update).
struct SubmissionReply {
  bool success = false;
  struct Submission {
    std::string id;
    std::string submissionRequestId;
    std::string artifactId;
    std::int64_t authorUserId = 0;
    std::string status;
    std::string submittedAt;
    json::Value serverVerification;
  } submission;
};

// The relay's description of an uploaded artifact.
struct UploadedArtifact {
  std::string id;
  std::string sha256;
  std::int64_t size = 0;
  std::string fileName;
};

// Archives outside 1 byte .. 50 MiB are not submitted.
inline constexpr std::size_t kMaxArtifactBytes = 50u << 20;
// Relay replies are read up to 2 MiB and one byte.
inline constexpr std::size_t kRelayReplyLimit = (2u << 20) + 1;

struct Submitter {
  using SessionHook = std::function<std::optional<Session>(const core::Context&)>;
  using InspectHook = std::function<core::Error(const std::string& project_root)>;
  using PackageHook = std::function<core::Result<std::string>(const std::string& project_root)>;
  using NowHook = std::function<core::SystemTime()>;
  using NewIDHook = std::function<std::string()>;
  using AttestHook = std::function<core::Result<std::string>(
      const core::Context&, std::int64_t app_id, std::string_view nonce)>;

  std::string BaseURL;                      // the relay's origin; required
  std::shared_ptr<core::HttpClient> HTTPClient;  // null: a curl client (requests time out at 300 s)
  SessionHook SessionOf;  // null: every call fails with ErrMarketSignInRequired
  InspectHook Inspect;    // null: deploy::InspectDeployFiles
  PackageHook Package;    // null: deploy::PackageDistToZip
  NowHook Now;            // null: the system clock
  NewIDHook NewID;        // null: NewRandomID
  AttestHook Attest;      // null: deployments are never linked

  // The whole submission. Errors: ErrMarketSignInRequired, ErrAccountChanged,
  // "출품 제목을 입력해 주세요", "출품할 프로젝트를 찾지 못했습니다", ErrPaidNotAllowed, the
  // upload's errors (ErrPreflightBlocked, "배포 산출물을 묶지 못했습니다: %w", the size message,
  // "파일 업로드 실패: %w", ErrArtifactMismatch, ...), "신청 정보를 이 기기에 기록하지 못해 신청을
  // 멈췄습니다: %w" around OnPlanned's error, FetchMine's errors when asking first,
  // ErrSubmissionWithdrawn, ErrArtifactLost, ErrSubmissionUncertain, ErrSubmissionUnconfirmed,
  // BeforeSend's error and "출품 접수 실패: %w".
  core::Result<Receipt> Submit(const core::Context& ctx, const Request& request) const;

  // The teacher's own submission `id`. Errors: the session's; ErrSubmissionNotFound (blank id, or
  // the relay answers 404); "출품 상태 확인 실패: %w"; ErrSubmissionUncertain for a reply that does
  // not describe `id`; ErrNotSubmissionOwner when another account wrote it.
  core::Result<RemoteSubmission> FetchMine(const core::Context& ctx, const std::string& id) const;

  // Links an entry to a deployment or sends it again. The remote record comes back whenever it
  // was read, also beside most errors.
  struct UpdateOutcome {
    core::Result<Receipt> receipt;
    std::optional<RemoteSubmission> remote;
  };
  UpdateOutcome Update(const core::Context& ctx, const UpdateRequest& request) const;

  // --- the pieces, used by the two halves of the client and by tests ---

  // The signed-in session, checked against the context's account binding.
  // Errors: ErrMarketSignInRequired, ErrAccountChanged.
  core::Result<Session> ValidSession(const core::Context& ctx) const;
  // Inspects, packs and uploads the project; a fresh plan with two new ids.
  core::Result<Plan> UploadPlan(const core::Context& ctx, const Request& request) const;
  core::Result<UploadedArtifact> UploadArtifact(const core::Context& ctx,
                                                const std::string& file_name,
                                                const std::string& bytes) const;
  // Posts the submission record and settles the outcome.
  core::Result<Receipt> Send(const core::Context& ctx, const Session& session,
                             const Request& request, const Plan& plan) const;
  // POSTs a record (a JSON object's text) to the submissions endpoint.
  core::Result<SubmissionReply> PostSubmission(const core::Context& ctx,
                                               const std::string& record) const;
  // The link object for `deployment`, or why none could be made (a notice with its prefix).
  LinkAttempt AttachDeployment(const core::Context& ctx,
                               const std::optional<SourceDeployment>& deployment,
                               std::string_view artifact_sha256, const Session& session) const;
  core::Result<std::string> RequestDeploymentNonce(const core::Context& ctx) const;

  // Sends `request` to the relay with the session's bearer token: the body of a 2xx reply, or the
  // transport error unchanged, or a relay status error (RelayStatus) for any other status.
  core::Result<std::string> Do(const core::Context& ctx, const Session& session,
                               core::HttpRequest request) const;
  std::string Endpoint(std::string_view path) const;
  core::SystemTime CurrentTime() const;
  std::string NextID() const;
};

}  // namespace tavelund::market
