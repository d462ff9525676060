/*
 * Turns one command line into a finished ShellRun: NUL checks come first, then a time-limited
 * context, a locale chosen from this process's environment, and a confined run whose error is
 * reworded when the file-size limit was hit. JudgeCommand stands apart and RunShellCommand does
 * not call it, so a caller that wants the policy's verdict must ask for it before running. No
 * state is kept between calls.
 */
#include "builder/shell_runner.h"

#include "core/paths.h"
#include "core/strings.h"
#include "harness/refuse_nul.h"

namespace tavelund::builder {

namespace {

// Whether a locale name ("ko_KR.UTF-8", "en_US.utf8", "C.UTF-8@euro") names the UTF-8 codeset.
bool IsUtf8Locale(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  // Without an "@", find gives npos and substr keeps the whole codeset. "de_DE.UTF-8@euro" becomes
  // "UTF-8@euro", then "UTF-8", then "utf-8".
  codeset = codeset.substr(0, codeset.find('@'));
  const std::string lower = core::ToLowerAscii(codeset);
  return lower == "utf-8" || lower == "utf8";
}

}  // namespace

std::vector<std::string> Utf8LocaleEnvironment(std::string_view lc_all, std::string_view lc_ctype,
                                               std::string_view lang) {
  // An empty value counts as unset. LC_ALL "C" with LANG "ko_KR.UTF-8" yields "C", so the UTF-8
  // LANG does not help and both entries are returned.
  const std::string_view in_effect = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  if (IsUtf8Locale(in_effect)) return {};
  return {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
}

harness::CommandDecision JudgeCommand(std::string_view command) {
  return JudgeCommand(command, platform::sandbox::ActiveMode());
}

harness::CommandDecision JudgeCommand(std::string_view command, platform::sandbox::Mode mode) {
  harness::CommandDecision decision = harness::EvaluateCommand(command);
  // Testing Allowed keeps a denial a denial: it is not softened into something that approval could
  // unlock.
  if (mode == platform::sandbox::Mode::kNone && decision.Allowed) {
    decision.Allowed = false;
    decision.RequiresApproval = true;
    decision.Reason = std::string(kUnconfinedReason);
  }
  return decision;
}

ShellRun RunShellCommand(const core::Context& ctx, std::string_view command_line,
                         std::string_view cwd, std::chrono::milliseconds limit) {
  return RunShellCommand(ctx, command_line, cwd, limit,
                         platform::sandbox::Scope{.project_root = std::string(cwd)});
}

ShellRun RunShellCommand(const core::Context& ctx, std::string_view command_line,
                         std::string_view cwd, std::chrono::milliseconds limit,
                         const platform::sandbox::Scope& scope) {
  if (core::Error err = harness::RefuseNul("명령", command_line)) return ShellRun{.error = err};
  if (core::Error err = harness::RefuseNul("작업 폴더", cwd)) return ShellRun{.error = err};
  auto [limited, cancel] = core::WithTimeout(ctx, limit);
  core::Command command{
      .program = "/bin/sh",
      .args = {"-c", std::string(command_line)},
      .working_dir = std::filesystem::path(std::string(cwd)),
      .extra_env = Utf8LocaleEnvironment(core::GetEnv("LC_ALL"), core::GetEnv("LC_CTYPE"),
                                         core::GetEnv("LANG")),
      .output = core::OutputMode::kCombined,
      .output_limit = kMaxCapturedOutput,
      .truncation_notice = std::string(kTruncationNotice)};
  const auto start = std::chrono::steady_clock::now();
  core::Partial<core::ProcessOutput> run = platform::sandbox::RunConfined(limited, command, scope);
  // Read before cancel(), so that the context's state still tells how the run ended. run.error is
  // needed too: a command that succeeded just as the limit passed is not a time-out.
  const bool timed_out = run.error && core::Is(limited.Err(), core::ErrDeadlineExceeded);
  cancel();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (platform::sandbox::HitFileSizeLimit(run.error)) {
    run.error = core::Error::Wrapping(platform::sandbox::FileSizeLimitMessage(scope.max_file_bytes),
                                      {run.error});
  }
  return ShellRun{
      .output = std::move(run.value),
      .error = run.error,
      .duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(),
      .timed_out = timed_out};
}

}  // namespace tavelund::builder
