/*
 * Turns the relay's JSON for a market entry into a RemoteSubmission and that, together with the
 * local plan, into the Receipt shown for it. RemoteFromRecord reads leniently: a member that is
 * absent or of the wrong kind leaves an empty or default field instead of raising an error.
 * MakeReceipt relies on this and fills blank fields from the plan. LinkedTo decides whether the
 * relay's record names the same deployment, and its answer settles which notice the receipt
 * carries.
 */
#include "market/remote_submission.h"

#include <charconv>

#include "core/json_writer.h"
#include "core/strings.h"

namespace tavelund::market {

namespace {

// Accepts a value of any kind, so lookups can be chained without kind checks; where a key is
// repeated, the first one wins.
const json::Value* Member(const json::Value& object, std::string_view key) {
  if (object.kind != json::Kind::kObject) return nullptr;
  for (const json::Member& member : object.members) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// A member that is present but not a string, such as a numeric status, reads the same as an absent
// one.
std::string StringMember(const json::Value& object, std::string_view key) {
  const json::Value* value = Member(object, key);
  return value != nullptr && value->kind == json::Kind::kString ? value->text : std::string();
}

// A decimal integer written in full (an optional sign, then digits); 0 otherwise.
std::int64_t DecimalOrZero(std::string_view text) {
  // std::from_chars accepts a leading minus but not a plus, so the plus is taken off first.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Parsing stops quietly at the first non-digit, so the end is compared too: "3x" and "3.5" both
  // give 0, as does a number too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return number;
}

bool IsBlank(std::string_view text) { return core::TrimSpace(text).empty(); }

}  // namespace

std::string TextForm(const json::Value& value) {
  switch (value.kind) {
    case json::Kind::kNull: return "<nil>";
    case json::Kind::kBool: return value.boolean ? "true" : "false";
    case json::Kind::kNumber:
    case json::Kind::kString: return value.text;
    case json::Kind::kArray:
    case json::Kind::kObject: {
      json::Writer writer;
      writer.Document(value);
      return writer.Take();
    }
  }
  return {};
}

RemoteSubmission RemoteFromRecord(const std::string& id, const json::Value& submission) {
  RemoteSubmission remote;
  remote.ID = id;
  remote.Status = StringMember(submission, "status");
  remote.ArtifactID = StringMember(submission, "artifactId");
  remote.SubmittedAt = StringMember(submission, "submittedAt");
  if (const json::Value* verification = Member(submission, "serverVerification")) {
    if (const json::Value* deployment = Member(*verification, "deployment")) {
      if (const json::Value* app = Member(*deployment, "appId");
          app != nullptr && app->kind != json::Kind::kNull) {
        // Going through the text form makes 101 and "101" equal, and LinkedTo compares with
        // decimal text.
        remote.DeploymentAppID = TextForm(*app);
      }
      if (const json::Value* seq = Member(*deployment, "seq");
          seq != nullptr && (seq->kind == json::Kind::kNumber || seq->kind == json::Kind::kString)) {
        remote.DeploymentSeq = DecimalOrZero(seq->text);
      }
    }
    // UploadPlan keeps its digest in lower case, so the relay's is brought to the same form.
    remote.BoundSha256 = core::ToLowerAscii(StringMember(*verification, "boundSha256"));
  }
  remote.Record = submission;
  return remote;
}

bool RemoteSubmission::LinkedTo(const std::optional<SourceDeployment>& deployment) const {
  // With no app id from the relay there is nothing to compare, whatever the sequence number says.
  if (!deployment || DeploymentAppID.empty()) return false;
  return DeploymentAppID == std::to_string(deployment->appId) &&
         DeploymentSeq == deployment->seq;
}

bool IsWithdrawn(const RemoteSubmission& remote) { return remote.Status == "withdrawn"; }

Receipt MakeReceipt(const RemoteSubmission& remote,
                    const std::optional<SourceDeployment>& deployment, std::string_view notice,
                    const Plan& plan) {
  const bool linked = remote.LinkedTo(deployment);
  std::string shown;
  if (!linked) {
    // The caller's notice comes first because it holds the specific reason; the general one
    // appears only when a deployment was given, and without a deployment there is nothing to
    // report.
    shown = !notice.empty() ? std::string(notice)
            : deployment    ? std::string(kLinkUnconfirmedNotice)
                            : std::string();
  }
  Receipt receipt;
  receipt.submissionId = remote.ID;
  receipt.artifactId = IsBlank(remote.ArtifactID) ? plan.artifactId : remote.ArtifactID;
  receipt.fileName = plan.fileName;
  receipt.size = plan.size;
  receipt.sha256 = IsBlank(remote.BoundSha256) ? plan.artifactSha256 : remote.BoundSha256;
  receipt.status = IsBlank(remote.Status) ? "pending" : remote.Status;
  receipt.submittedAt = remote.SubmittedAt;
  receipt.deploymentLinked = linked;
  receipt.deploymentNotice = shown;
  return receipt;
}

}  // namespace tavelund::market
