// The audit log: one JSON line per security-relevant event, appended to a per-log file under
// the user's local application data. Lines from concurrent threads never interleave.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json.h"
#include "core/result.h"

namespace tavelund::harness {

struct AuditEvent {
  std::string Timestamp;  // RFC 3339, local offset, whole seconds
  std::string Slug;       // the log's name
  std::string EventType;
  std::string Detail;  // secrets in it are masked by the caller
  bool Allowed = false;
  std::string Actor;  // "agent" or "user"
};

constexpr auto JsonFields(std::type_identity<AuditEvent>) {
  return std::tuple{
      json::Field("timestamp", &AuditEvent::Timestamp), json::Field("slug", &AuditEvent::Slug),
      json::Field("eventType", &AuditEvent::EventType), json::Field("detail", &AuditEvent::Detail),
      json::Field("allowed", &AuditEvent::Allowed),     json::Field("actor", &AuditEvent::Actor)};
}

// The audit folder (<local app data>/TavelundEditor/audit), created with its parents (mode
// 0755 whatever the umask) when missing. Fails when no local application-data folder is known or
// it cannot be made.
core::Result<std::filesystem::path> GetAuditLogDir();

// The log name of a slug when it names none: LogName(slug, kGlobalAuditLog).
inline constexpr std::string_view kGlobalAuditLog = "global";

// Appends one event line to "<log name>.jsonl" in the audit folder, in a single write under the
// process-wide audit mutex. Does nothing when the policy turns the audit log off. Whatever the
// caller passes, the detail is stored with every scanner finding masked and noted
// (MaskFindingsWithNotes): an audit file never holds a detected secret in clear. Errors:
// "감사 로그 디렉터리 접근 실패: ..." wrapping the folder failure, a slug holding a NUL, or the
// open/write failure. Callers in this system ignore the error: a failing audit log never blocks
// an action.
core::Error RecordAuditEvent(std::string_view slug, std::string_view event_type,
                             std::string_view detail, bool allowed, std::string_view actor);

}  // namespace tavelund::harness
