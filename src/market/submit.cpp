// Submit: plan (fresh or resumed), ask the relay first where an earlier attempt may have reached
// it, upload, and post the submission record.
#include <utility>

#include "core/json.h"
#include "core/strings.h"
#include "deploy/inspect.h"
#include "deploy/package.h"
#include "market/errors.h"
#include "market/ids.h"
#include "market/relay_status_error.h"
#include "market/remote_submission.h"
#include "market/submission_record.h"
#include "market/submitter.h"
#include "workspace/copyright/file_hash.h"

namespace tavelund::market {

// Ties the reply's JSON keys to the fields that UploadPlan later checks against what was sent.
constexpr auto JsonFields(std::type_identity<UploadedArtifact>) {
  using A = UploadedArtifact;
  return std::tuple{json::Field("id", &A::id), json::Field("sha256", &A::sha256),
                    json::Field("size", &A::size), json::Field("fileName", &A::fileName)};
}

namespace {

// The artifact's fields mean something only once success has been read as true; UploadArtifact
// checks that before handing the artifact on.
struct UploadReply {
  bool success = false;
  UploadedArtifact artifact;
};
constexpr auto JsonFields(std::type_identity<UploadReply>) {
  return std::tuple{json::Field("success", &UploadReply::success),
                    json::Field("artifact", &UploadReply::artifact)};
}

bool IsBlank(std::string_view text) { return core::TrimSpace(text).empty(); }

// Builds the full record for one attempt. The ids come from the plan, so a resumed attempt is
// posted under the ids it had before and the relay can recognise it. Blank optional texts get
// defaults, and one time serves as both the scan time and the submission time.
JsonObject SubmissionRecord(const Session& session, const Request& request, const Plan& plan,
                            const std::string& at) {
  JsonObject security{
      {"scannedAt", StringValue(at)},
      {"status", StringValue("pass")},
      {"sha256", StringValue(plan.artifactSha256)},
      {"fileSize", IntValue(plan.size)},
      {"fileType", StringValue("zip")},
      {"executableCheck", ObjectValue({{"isExecutable", BoolValue(false)}})},
  };
  json::Value formats;
  formats.kind = json::Kind::kArray;
  formats.items.push_back(StringValue("zip"));
  JsonObject record{
      {"id", StringValue(plan.submissionId)},
      {"submissionRequestId", StringValue(plan.requestId)},
      {"title", StringValue(core::TrimSpace(request.Title))},
      {"description", StringValue(request.Description)},
      {"category", StringValue(IsBlank(request.Category) ? "수업자료" : request.Category)},
      {"audience",
       StringValue(IsBlank(request.Audience) ? "student_distributable" : request.Audience)},
      {"distributionType", StringValue("file_upload")},
      {"pricing", StringValue("free")},
      {"priceAmount", IntValue(0)},
      {"status", StringValue("pending")},
      {"authorName", StringValue(IsBlank(session.Name) ? "교사" : session.Name)},
      {"authorSchool", StringValue(session.School)},
      {"artifactId", StringValue(plan.artifactId)},
      {"fileName", StringValue(plan.fileName)},
      {"fileSize", IntValue(plan.size)},
      {"fileFormats", formats},
      {"complianceCheck", BoolValue(true)},
      {"submittedAt", StringValue(at)},
      {"downloads", IntValue(0)},
      {"revenue", IntValue(0)},
      {"securityScan", ObjectValue(security)},
  };
  // An empty or non-object declaration is left out entirely rather than sent as an empty member.
  if (request.Copyright.kind == json::Kind::kObject && !request.Copyright.members.empty()) {
    record["copyright"] = request.Copyright;
  }
  return record;
}

}  // namespace

// The checks that need no network come first, so a refused request uploads nothing. After that a
// plan is either taken over or made by uploading, the relay is asked about an earlier attempt
// where there may have been one, and only then is the record posted. The order matters because a
// post whose answer was lost may still have created the entry.
core::Result<Receipt> Submitter::Submit(const core::Context& ctx, const Request& request) const {
  Session session = TRY(ValidSession(ctx));
  if (IsBlank(request.Title)) return core::Error::New("출품 제목을 입력해 주세요");
  // With an artifact already uploaded nothing is packed, so the project path may be blank.
  const bool resumes_artifact = request.Resume && !request.Resume->artifactId.empty();
  if (IsBlank(request.ProjectPath) && !resumes_artifact) {
    return core::Error::New("출품할 프로젝트를 찾지 못했습니다");
  }
  // The comparison is exact: an empty pricing passes, while "FREE" is refused.
  if ((!request.Pricing.empty() && request.Pricing != "free") || request.PriceAmount != 0) {
    return ErrPaidNotAllowed;
  }

  Plan plan;
  bool ask_first = false;
  if (resumes_artifact) {
    plan = *request.Resume;
    ask_first = true;
  } else {
    plan = TRY(UploadPlan(ctx, request));
    // Remembered now because OnPlanned may return a plan holding a different artifact.
    const std::string uploaded = plan.artifactId;
    // The earlier ids are put in before OnPlanned runs, so the plan it records is the one that
    // will be posted.
    if (request.Resume) {
      plan.submissionId = request.Resume->submissionId;
      plan.requestId = request.Resume->requestId;
    }
    if (request.OnPlanned) {
      // Runs after the upload but before the post. If the plan cannot be recorded the attempt
      // stops here, since after an interruption nobody would know under which ids to ask the
      // relay.
      core::Result<Plan> kept = request.OnPlanned(plan);
      if (!kept) {
        return core::Errorf("신청 정보를 이 기기에 기록하지 못해 신청을 멈췄습니다: {}",
                            kept.error());
      }
      plan = *std::move(kept);
    }
    // The store already held another attempt's artifact: that attempt may have reached the relay.
    ask_first = plan.artifactId != uploaded;
  }

  if (ask_first) {
    core::Result<RemoteSubmission> remote = FetchMine(ctx, plan.submissionId);
    if (remote) {
      // A withdrawn entry is not taken as this attempt's outcome: recorded as submitted it would
      // keep the deployment from ever being submitted again.
      if (IsWithdrawn(*remote)) return ErrSubmissionWithdrawn;
      // The notice is empty because no link was tried in this call; MakeReceipt adds its own if a
      // deployment was given and the relay does not state the link.
      return MakeReceipt(*remote, request.Deployment, "", plan);
    }
    // Only a clear "not found" permits a post. After any other error the entry may exist, and
    // posting could repeat it.
    if (!core::Is(remote.error(), ErrSubmissionNotFound)) return remote.error();
  }
  return Send(ctx, session, request, plan);
}

// Inspects, packs, uploads and confirms, in that order, so files that fail inspection never leave
// the device. The plan is returned only when the relay's description matches what was sent.
core::Result<Plan> Submitter::UploadPlan(const core::Context& ctx, const Request& request) const {
  const core::Error inspected = Inspect ? Inspect(request.ProjectPath)
                                        : deploy::InspectDeployFiles(request.ProjectPath);
  if (inspected) return core::Errorf("{}: {}", ErrPreflightBlocked, inspected.message());
  core::Result<std::string> archive = Package ? Package(request.ProjectPath)
                                              : deploy::PackageDistToZip(request.ProjectPath);
  if (!archive) return core::Errorf("배포 산출물을 묶지 못했습니다: {}", archive.error());
  // The limit itself is allowed. Shifting right by 20 bits turns bytes into the megabytes shown:
  // 52,428,800 becomes 50.
  if (archive->empty() || archive->size() > kMaxArtifactBytes) {
    return core::Error::New(fmt::format("1바이트 이상 {}MB 이하의 산출물만 출품할 수 있습니다",
                                        kMaxArtifactBytes >> 20));
  }
  const std::string file_name = ArtifactFileName(request.Slug);
  const std::string digest = workspace::copyright::CalculateFileHash(*archive);
  UploadedArtifact uploaded = TRY(UploadArtifact(ctx, file_name, *archive));
  // The digest may come back in either case, but size and name must match exactly. The id must not
  // be blank, since the submission record refers to the artifact by it.
  const bool confirmed = core::ToLowerAscii(uploaded.sha256) == digest &&
                         uploaded.size == static_cast<std::int64_t>(archive->size()) &&
                         uploaded.fileName == file_name && !IsBlank(uploaded.id);
  if (!confirmed) {
    return core::Errorf("{} (보낸 {} / 받은 {})", ErrArtifactMismatch, digest, uploaded.sha256);
  }
  Plan plan;
  // Fresh ids for a new attempt; Submit replaces both when it resumes an earlier one.
  plan.submissionId = NextID();
  plan.requestId = NextID();
  plan.artifactId = uploaded.id;
  // The locally computed digest is kept, so later comparisons don't depend on how the relay writes
  // it.
  plan.artifactSha256 = digest;
  plan.fileName = uploaded.fileName;
  plan.size = uploaded.size;
  return plan;
}

core::Result<UploadedArtifact> Submitter::UploadArtifact(const core::Context& ctx,
                                                         const std::string& file_name,
                                                         const std::string& bytes) const {
  // The session is read again because inspecting and packing take time, during which the account
  // may have changed.
  Session session = TRY(ValidSession(ctx));
  core::HttpRequest request{.method = "POST",
                            .url = Endpoint("/api/classroom/relay/market-artifacts"),
                            .headers = {{"Content-Type", "application/octet-stream"},
                                        {"X-File-Name", PathSegmentEscape(file_name)}},
                            .body = bytes};
  core::Result<std::string> body = Do(ctx, session, std::move(request));
  if (!body) return core::Errorf("파일 업로드 실패: {}", body.error());
  UploadReply reply;
  if (core::Error err = json::Read(*body, reply)) {
    return core::Errorf("파일 업로드 응답을 읽지 못했습니다: {}", err);
  }
  if (!reply.success) return ErrArtifactMismatch;
  return reply.artifact;
}

// Posts the record at most twice: with the deployment link if one could be made, and once more
// without it if the relay rejects the link. What remains is settled by the refusal's code or by
// looking the entry up. Success is reported only for a reply that names this attempt's ids.
core::Result<Receipt> Submitter::Send(const core::Context& ctx, const Session& session,
                                      const Request& request, const Plan& plan) const {
  const std::string at = core::FormatRFC3339(CurrentTime());
  JsonObject record = SubmissionRecord(session, request, plan, at);
  // A link that cannot be made is not an error here: the attempt then holds a notice instead, and
  // the entry goes ahead without it.
  LinkAttempt link = AttachDeployment(ctx, request.Deployment, plan.artifactSha256, session);
  if (link.link) record["sourceDeployment"] = RecordValue(*link.link);

  // The record is captured by reference, so a second call sends it as changed in between.
  // BeforeSend runs on each call and can stop either post.
  auto post = [&]() -> core::Result<SubmissionReply> {
    if (request.BeforeSend) {
      if (core::Error err = request.BeforeSend(plan)) return err;
    }
    return PostSubmission(ctx, json::Write(record));
  };
  core::Result<SubmissionReply> reply = post();
  // The relay refused the deployment link itself: the entry goes ahead once more without it.
  if (!reply && link.link) {
    // Null when the error carries no relay status; such an error never leads to a second post.
    const RelayStatus* refusal = AsRelayStatus(reply.error());
    // The two artifact codes are excluded because dropping the link would not bring the artifact
    // back.
    if (refusal != nullptr && refusal->status == 400 && refusal->code != "artifact_not_owned" &&
        refusal->code != "artifact_required") {
      record.erase("sourceDeployment");
      // The code is read from the old reply's error, so the notice has to be built before reply is
      // assigned again.
      link = {.link = std::nullopt, .notice = AttestationRejectedNotice(refusal->code)};
      reply = post();
    }
  }

  if (!reply) {
    // Looked up afresh because the reply may now be that of the second post.
    const RelayStatus* refusal = AsRelayStatus(reply.error());
    // The specific codes are tested before the status: a withdrawn entry can also arrive as a 409,
    // and the lookup below is meant for conflicts without such a code.
    if (refusal != nullptr && refusal->code == "submission_withdrawn") {
      return ErrSubmissionWithdrawn;
    }
    if (refusal != nullptr &&
        (refusal->code == "artifact_not_owned" || refusal->code == "artifact_required")) {
      return ErrArtifactLost;
    }
    if (refusal != nullptr && refusal->status == 409) {
      core::Result<RemoteSubmission> remote = FetchMine(ctx, plan.submissionId);
      if (!remote) {
        // The relay reported a conflict yet shows no entry, so neither success nor absence can be
        // claimed.
        if (core::Is(remote.error(), ErrSubmissionNotFound)) return ErrSubmissionUncertain;
        return remote.error();
      }
      if (IsWithdrawn(*remote)) return ErrSubmissionWithdrawn;
      return MakeReceipt(*remote, request.Deployment, link.notice, plan);
    }
    return reply.error();
  }

  const SubmissionReply::Submission& got = reply->submission;
  // The entry, the request and the artifact must all be the ones sent; a success naming another
  // entry proves nothing about this one.
  if (!reply->success || got.id != plan.submissionId ||
      got.submissionRequestId != plan.requestId || got.artifactId != plan.artifactId) {
    return ErrSubmissionUnconfirmed;
  }
  Receipt receipt;
  receipt.submissionId = got.id;
  receipt.artifactId = plan.artifactId;
  receipt.fileName = plan.fileName;
  receipt.size = plan.size;
  receipt.sha256 = plan.artifactSha256;
  receipt.status = IsBlank(got.status) ? "pending" : got.status;
  receipt.submittedAt = IsBlank(got.submittedAt) ? at : got.submittedAt;
  // Tells whether the record that was accepted carried the link, since a rejected link has been
  // cleared by now.
  receipt.deploymentLinked = link.link.has_value();
  receipt.deploymentNotice = link.link ? std::string() : link.notice;
  return receipt;
}

}  // namespace tavelund::market
