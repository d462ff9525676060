// The audit log's file name and line for arbitrary slugs and details: the name never climbs
// out of the audit folder, and each serialised event is one line of valid UTF-8 JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/utf8.h"
#include "harness/audit_log.h"
#include "harness/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund::harness;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name = LogName(input, kGlobalAuditLog);
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == ".") {
    std::abort();
  }
  const AuditEvent event{.Timestamp = "2026-12-15T09:05:00+09:00",
                         .Slug = name,
                         .EventType = "command_eval",
                         .Detail = std::string(input),
                         .Allowed = size % 2 == 0,
                         .Actor = "agent"};
  const std::string line = tavelund::json::Write(event);
  if (line.find('\n') != std::string::npos || !tavelund::core::IsValidUtf8(line)) std::abort();
  AuditEvent back;
  if (tavelund::json::Read(line, back)) std::abort();
  if (tavelund::core::IsValidUtf8(input) && back.Detail != input) std::abort();
  return 0;
}
