// RFC 3339 time stamps: the local zone's offset, or "Z" when the offset is zero.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::core {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-15T09:05:00+09:00": whole seconds, local offset.
std::string FormatRFC3339(SystemTime time);
// As FormatRFC3339 with the fraction of the second, trailing zeros trimmed (none when whole).
std::string FormatRFC3339Nano(SystemTime time);
// "2026-12-15T00:05:00Z": whole seconds in UTC.
std::string FormatRFC3339UTC(SystemTime time);
// "2026-12-15 09:05" style pieces are built by callers from this broken-down local time.
std::tm LocalTime(SystemTime time);

// Parses an RFC 3339 text (seconds, optional fraction, "Z" or an offset).
Result<SystemTime> ParseRFC3339(std::string_view text);

}  // namespace tavelund::core
