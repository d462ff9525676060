// The terminal panel's one-shot commands and the desktop terminal window.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "builder/results.h"
#include "core/context.h"
#include "core/result.h"

namespace tavelund::builder {

inline constexpr std::chrono::seconds kTerminalTimeLimit{60};
// The exit code a refused command reports; it never starts.
inline constexpr int kRefusedExitCode = 126;

struct TerminalOptions {
  // The teacher approved this command (the approval card): a command the policy lets run only
  // with approval runs.
  bool approved = false;
  // The project the command may write to (its sandbox); empty: `cwd` as given, and with no `cwd`
  // either, no project at all.
  std::string project_root;
};

// Runs `command` in `cwd` (the projects folder when empty, created if missing) after the command
// policy has judged it (JudgeCommand), confined to its project. A refused command returns a
// result (exit code 126, the reason as output and error) together with an error of the same
// text: a denied one, one needing approval that `options.approved` does not give
// ("선생님의 승인이 필요한 명령입니다: <reason>", wrapping ErrApprovalRequired), and a command or
// folder holding a NUL (the error wraps harness::ErrNulInInput). Every other outcome, failures
// included, is reported inside the result only. A run killed at the time limit reports 128 plus
// the signal, the shell's convention; a write past the file-size limit reports the limit's
// message as its error.
core::Partial<TerminalResult> RunTerminal(const core::Context& ctx, std::string_view command,
                                          std::string_view cwd, const TerminalOptions& options = {});

// Opens the desktop's terminal emulator in `cwd` (the projects folder when empty) without
// waiting; the folder is handed over as the working folder and argument, never inside a command
// text. Returns only a failure to start one, or the refusal of a folder holding a NUL
// (harness::ErrNulInInput).
core::Error OpenSystemTerminal(std::string_view cwd);

}  // namespace tavelund::builder
