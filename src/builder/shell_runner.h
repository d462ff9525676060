// Runs one shell command line for the teacher: /bin/sh -c with a UTF-8 locale in a folder, its
// output combined and capped, ended with its whole process group when the time runs out.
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

// Runs `command_line` under `/bin/sh -c` in `cwd` ("" keeps this process's folder) for at most
// `limit` (or until `ctx` ends), its combined output capped at kMaxCapturedOutput. A command line
// or folder holding a NUL never starts: the error then wraps harness::ErrNulInInput
// ("명령에 NUL 문자가 들어 있어 받을 수 없습니다", "작업 폴더에 …").
ShellRun RunShellCommand(const core::Context& ctx, std::string_view command_line,
                         std::string_view cwd, std::chrono::milliseconds limit);

// The environment entries that give a command a UTF-8 locale, from the caller's LC_ALL, LC_CTYPE
// and LANG: none when the locale in effect (the first of them that is set) is already UTF-8, so
// a teacher's ko_KR.UTF-8 keeps its Korean messages and collation; otherwise LC_ALL and LANG set
// to C.UTF-8, so Korean output still arrives as UTF-8.
std::vector<std::string> Utf8LocaleEnvironment(std::string_view lc_all, std::string_view lc_ctype,
                                               std::string_view lang);

}  // namespace tavelund::builder
