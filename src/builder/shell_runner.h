// Runs one shell command line for the teacher: /bin/sh -c with a UTF-8 locale in a folder, its
// output combined and capped, ended with its whole process group when the time runs out, and
// confined by the sandbox to its project (platform/sandbox.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "core/subprocess.h"
#include "harness/command_policy.h"
#include "platform/sandbox.h"

namespace tavelund::builder {

// A runaway command (an endless `yes`) must not exhaust the editor's memory: beyond this, the
// middle of the output is dropped and a line says so.
inline constexpr std::size_t kMaxCapturedOutput = 4 * 1024 * 1024;
inline constexpr std::string_view kTruncationNotice =
    "\n… 출력이 너무 길어 중간 부분을 생략했습니다 …\n";

struct ShellRun {
  core::ProcessOutput output;
  // "exit status N", "signal: terminated", or why it could not start; a write past the file-size
  // limit gives FileSizeLimitMessage (wrapping the run's error and its ExitDetail).
  core::Error error;
  std::int64_t duration_ms = 0;
  // The time limit ended the run (not the command itself, nor the caller cancelling).
  bool timed_out = false;
};

// Runs `command_line` under `/bin/sh -c` in `cwd` ("" keeps this process's folder) for at most
// `limit` (or until `ctx` ends), its combined output capped at kMaxCapturedOutput. A command line
// or folder holding a NUL never starts: the error then wraps harness::ErrNulInInput
// ("명령에 NUL 문자가 들어 있어 받을 수 없습니다", "작업 폴더에 …").
//
// The run is confined to `scope` (sandbox::RunConfined); without one, `cwd` is its project (none
// when `cwd` is empty). A failure to confine is the error and nothing runs.
ShellRun RunShellCommand(const core::Context& ctx, std::string_view command_line,
                         std::string_view cwd, std::chrono::milliseconds limit);
ShellRun RunShellCommand(const core::Context& ctx, std::string_view command_line,
                         std::string_view cwd, std::chrono::milliseconds limit,
                         const platform::sandbox::Scope& scope);

// Why every command needs the teacher's approval on a computer where none can be confined.
inline constexpr std::string_view kUnconfinedReason =
    "이 컴퓨터에서는 명령을 격리해 실행할 수 없어, 실행 전에 확인이 필요합니다.";

// The command policy's verdict as this computer can honour it: where runs cannot be confined
// (sandbox mode none), nothing runs without asking, so "allowed" becomes "requiresApproval" with
// kUnconfinedReason. Denials and approvals are the policy's own.
harness::CommandDecision JudgeCommand(std::string_view command);
harness::CommandDecision JudgeCommand(std::string_view command, platform::sandbox::Mode mode);

// The environment entries that give a command a UTF-8 locale, from the caller's LC_ALL, LC_CTYPE
// and LANG: none when the locale in effect (the first of them that is set) is already UTF-8, so
// a teacher's ko_KR.UTF-8 keeps its Korean messages and collation; otherwise LC_ALL and LANG set
// to C.UTF-8, so Korean output still arrives as UTF-8.
std::vector<std::string> Utf8LocaleEnvironment(std::string_view lc_all, std::string_view lc_ctype,
                                               std::string_view lang);

}  // namespace tavelund::builder
