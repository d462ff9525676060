/*
 * Formats one time-stamped line and writes it to standard error with the bare system call, without
 * stdio buffering.
 */
#include "core/log.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include "core/time.h"

namespace tavelund::core {

void LogLine(std::string_view message) {
  const std::tm tm = LocalTime(std::chrono::system_clock::now());
  std::string line = fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}", tm.tm_year + 1900,
                                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, message);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::size_t written = 0;
  // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
  // written.
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) break;  // nowhere left to report a failing log
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace tavelund::core
