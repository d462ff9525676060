// The records of the copyright checker: a verdict per file, the status of one check, what the
// teacher registered about an asset's origin, and one line of the project's usage history.
// Times are RFC 3339 texts with fractional seconds (core::FormatRFC3339Nano).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"

namespace tavelund::workspace::copyright {

struct CopyrightFinding {
  std::string ID;           // "chk_" + the first 10 characters of the content hash
  std::string FilePath;     // relative to the project root, "/"-separated
  std::string ContentHash;  // SHA-256, lower-case hexadecimal
  std::string Status;       // clean, needs_review, unverified or flagged
  double Similarity = 0;    // no similarity search is done
  std::string CandidateTitle;
  std::string Source;
  std::string License;
  std::string Attribution;
  std::string Message;
  std::string SuggestedFix;
  std::string CheckedAt;
};
constexpr auto JsonFields(std::type_identity<CopyrightFinding>) {
  using F = CopyrightFinding;
  return std::tuple{json::Field("id", &F::ID),
                    json::Field("filePath", &F::FilePath),
                    json::Field("contentHash", &F::ContentHash),
                    json::Field("status", &F::Status),
                    json::Field("similarity", &F::Similarity),
                    json::OmitEmpty("candidateTitle", &F::CandidateTitle),
                    json::OmitEmpty("source", &F::Source),
                    json::OmitEmpty("license", &F::License),
                    json::OmitEmpty("attribution", &F::Attribution),
                    json::Field("message", &F::Message),
                    json::OmitEmpty("suggestedFix", &F::SuggestedFix),
                    json::Field("checkedAt", &F::CheckedAt)};
}

struct CopyrightStatus {
  std::string Status;  // flagged, needs_review, unverified or clean
  std::int64_t TotalFiles = 0;
  std::int64_t CleanFiles = 0;
  std::int64_t ReviewFiles = 0;
  std::int64_t FlaggedFiles = 0;
  std::int64_t PendingFiles = 0;
  std::int64_t UnverifiedFiles = 0;
  std::string ManifestHash;
  std::vector<CopyrightFinding> Findings;  // sorted by FilePath, byte order
  std::string LastCheckedAt;
  bool IsOffline = true;
};
constexpr auto JsonFields(std::type_identity<CopyrightStatus>) {
  using S = CopyrightStatus;
  return std::tuple{json::Field("status", &S::Status),
                    json::Field("totalFiles", &S::TotalFiles),
                    json::Field("cleanFiles", &S::CleanFiles),
                    json::Field("reviewFiles", &S::ReviewFiles),
                    json::Field("flaggedFiles", &S::FlaggedFiles),
                    json::Field("pendingFiles", &S::PendingFiles),
                    json::Field("unverifiedFiles", &S::UnverifiedFiles),
                    json::Field("manifestHash", &S::ManifestHash),
                    json::Field("findings", &S::Findings),
                    json::Field("lastCheckedAt", &S::LastCheckedAt),
                    json::Field("isOffline", &S::IsOffline)};
}

// One entry of .oskaro/provenance.json (a JSON array of these), written by the teacher.
struct ProvenanceRecord {
  std::string FilePath;
  std::string Source;
  std::string Author;
  std::string License;
  std::string Attribution;
  std::string Notes;
  std::string UpdatedAt;
};
constexpr auto JsonFields(std::type_identity<ProvenanceRecord>) {
  using P = ProvenanceRecord;
  return std::tuple{json::Field("filePath", &P::FilePath),   json::Field("source", &P::Source),
                    json::Field("author", &P::Author),       json::Field("license", &P::License),
                    json::Field("attribution", &P::Attribution), json::OmitEmpty("notes", &P::Notes),
                    json::Field("updatedAt", &P::UpdatedAt)};
}

// One entry of .oskaro/usage-history.json.
struct AssetUsageLog {
  std::string ID;  // "log_" + nanoseconds since 1970-01-01 UTC
  std::string Timestamp;
  std::string FilePath;  // empty for whole-project checks
  std::string Action;    // the checker writes "check"
  std::string Details;
  std::string ContentHash;
};
constexpr auto JsonFields(std::type_identity<AssetUsageLog>) {
  using A = AssetUsageLog;
  return std::tuple{json::Field("id", &A::ID),          json::Field("timestamp", &A::Timestamp),
                    json::Field("filePath", &A::FilePath), json::Field("action", &A::Action),
                    json::Field("details", &A::Details),   json::Field("contentHash", &A::ContentHash)};
}

}  // namespace tavelund::workspace::copyright
