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

// Runs `command` in `cwd` (the projects folder when empty, created if missing) after the command
// policy has judged it. A refused command returns a result (exit code 126, the reason as output
// and error) together with an error of the same text; so does a command or folder holding a NUL
// (the error wraps harness::ErrNulInInput). Every other outcome, failures included, is reported
// inside the result only. A run killed at the time limit reports 128 plus the
// signal, the shell's convention.
core::Partial<TerminalResult> RunTerminal(const core::Context& ctx, std::string_view command,
                                          std::string_view cwd);

// Opens the desktop's terminal emulator in `cwd` (the projects folder when empty) without
// waiting; the folder is handed over as the working folder and argument, never inside a command
// text. Returns only a failure to start one, or the refusal of a folder holding a NUL
// (harness::ErrNulInInput).
core::Error OpenSystemTerminal(std::string_view cwd);

}  // namespace tavelund::builder
