// Runs one shell command line for the teacher: /bin/sh -c with a UTF-8 locale in a folder, its
// output combined and capped, ended with its whole process group when the time runs out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/context.h"
#include "core/result.h"
#include "core/subprocess.h"

namespace tavelund::builder {

// A runaway command (an endless `yes`) must not exhaust the editor's memory: beyond this, the
// middle of the output is dropped and a line says so.
inline constexpr std::size_t kMaxCapturedOutput = 4 * 1024 * 1024;
inline constexpr std::string_view kTruncationNotice =
    "\n… 출력이 너무 길어 중간 부분을 생략했습니다 …\n";

struct ShellRun {
  core::ProcessOutput output;
  core::Error error;  // "exit status N", "signal: terminated", or why it could not start
  std::int64_t duration_ms = 0;
};

// Runs `command_line` under `/bin/sh -c` in `cwd` for at most `limit` (or until `ctx` ends).
ShellRun RunShellCommand(const core::Context& ctx, const std::string& command_line,
                         const std::string& cwd, std::chrono::milliseconds limit);

}  // namespace tavelund::builder
