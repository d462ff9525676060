// Log lines for failures that reach no teacher: standard error, "2026/12/15 09:05:00 message".
#pragma once

#include <fmt/format.h>

#include <string_view>

namespace tavelund::core {

// Writes one line (a newline is added) with the local date and time in front, in one write so
// that lines from several threads never interleave.
void LogLine(std::string_view message);

template <typename... Args>
void Logf(fmt::format_string<Args...> format, Args&&... args) {
  LogLine(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace tavelund::core
