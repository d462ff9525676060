/*
 * Takes a command from raw text to a TerminalResult: trim, refuse NULs, settle the folder, ask the
 * policy, then run it and translate the run's error into a shell-style exit code. Refusals leave
 * through Refused, which fills the result and also returns an error; once a run has been tried,
 * its failure stays inside the result. Opening a desktop terminal shares the folder choice and the
 * NUL check.
 */
#include "builder/terminal.h"

#include <sys/wait.h>

#include <array>

#include "builder/errors.h"
#include "builder/shell_runner.h"
#include "core/files.h"
#include "core/strings.h"
#include "core/subprocess.h"
#include "harness/command_policy.h"
#include "harness/refuse_nul.h"
#include "workspace/project_registry.h"

namespace tavelund::builder {

namespace {

// Only the default folder is created; a folder the caller names is passed on as given, even if it
// is missing.
std::string WorkingFolder(std::string_view cwd) {
  if (!cwd.empty()) return std::string(cwd);
  std::string projects = workspace::DefaultProjectsDir();
  (void)core::MakeDirs(projects);  // the run reports a folder it cannot enter
  return projects;
}

std::string TrimLineBreaks(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A command that never starts: its reason as output and error, and as the call's error too.
core::Partial<TerminalResult> Refused(TerminalResult result, core::Error reason) {
  result.Output = reason.message();
  result.Error = reason.message();
  result.ExitCode = kRefusedExitCode;
  return {std::move(result), std::move(reason)};
}

}  // namespace

core::Partial<TerminalResult> RunTerminal(const core::Context& ctx, std::string_view command,
                                          std::string_view cwd, const TerminalOptions& options) {
  const std::string trimmed(core::TrimSpace(command));
  if (trimmed.empty()) return {TerminalResult{.Command = std::string(command), .Cwd = std::string(cwd)}, {}};

  // A NUL would make the shell run a shorter command (or enter another folder) than the one
  // judged here; refused like a denied command, before anything is created or run.
  core::Error nul = harness::RefuseNul("명령", trimmed);
  if (!nul) nul = harness::RefuseNul("작업 폴더", cwd);
  if (nul) return Refused(TerminalResult{.Command = trimmed, .Cwd = std::string(cwd)}, nul);

  // With an empty cwd this creates the projects folder even when the policy then refuses the
  // command.
  TerminalResult result{.Command = trimmed, .Cwd = WorkingFolder(cwd)};
  const harness::CommandDecision decision = JudgeCommand(trimmed);
  // Checked before approval, so options.approved cannot release a denied command.
  if (decision.Denied) {
    return Refused(std::move(result),
                   core::Error::New("보안 정책상 차단된 위험 명령입니다: " + decision.Reason));
  }
  if (decision.RequiresApproval && !options.approved) {
    return Refused(std::move(result), core::Errorf("{}: {}", ErrApprovalRequired, decision.Reason));
  }

  // Uses cwd as given, not result.Cwd: with both empty, the command runs in the projects folder
  // but has no project.
  const std::string project = !options.project_root.empty() ? options.project_root : std::string(cwd);
  ShellRun run = RunShellCommand(ctx, trimmed, result.Cwd, kTerminalTimeLimit,
                                 platform::sandbox::Scope{.project_root = project});
  result.Output = TrimLineBreaks(std::move(run.output.combined));
  result.DurationMs = run.duration_ms;
  result.TimedOut = run.timed_out;
  if (run.error) {
    result.Error = run.error.message();
    // Exit 3 stays 3 and SIGTERM (15) becomes 143. An error with neither, such as a folder that
    // cannot be entered, becomes 1 so that a failure does not report 0.
    const core::ExitDetail* exit = core::As<core::ExitDetail>(run.error);
    if (exit && exit->exit_code > 0) {
      result.ExitCode = exit->exit_code;
    } else if (exit && exit->signal > 0) {
      result.ExitCode = 128 + exit->signal;
    } else {
      result.ExitCode = 1;
    }
  }
  return {result, {}};
}

core::Error OpenSystemTerminal(std::string_view cwd) {
  TRY(harness::RefuseNul("작업 폴더", cwd));
  const std::string folder = WorkingFolder(cwd);
  // Debian's chosen emulator first, then the common ones.
  constexpr std::array<std::string_view, 3> kEmulators = {"x-terminal-emulator", "gnome-terminal",
                                                          "xterm"};
  core::Error last;
  for (std::string_view emulator : kEmulators) {
    core::Command command{.program = std::string(emulator), .working_dir = folder};
    // The folder stays inside one argument that no shell parses here, so spaces and quotes need no
    // escaping.
    if (emulator == "gnome-terminal") command.args = {"--working-directory=" + folder};
    core::Result<pid_t> started = core::StartProcess(command);
    if (started) return {};
    // Only the latest failure is kept, so when none starts the caller gets xterm's error.
    last = started.error();
  }
  return last;
}

}  // namespace tavelund::builder
