#include "builder/shell_runner.h"

namespace tavelund::builder {

ShellRun RunShellCommand(const core::Context& ctx, const std::string& command_line,
                         const std::string& cwd, std::chrono::milliseconds limit) {
  auto [limited, cancel] = core::WithTimeout(ctx, limit);
  core::Command command{.program = "/bin/sh",
                        .args = {"-c", command_line},
                        .working_dir = cwd,
                        // Korean output must arrive as UTF-8 whatever the desktop's locale is.
                        .extra_env = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"},
                        .output = core::OutputMode::kCombined,
                        .output_limit = kMaxCapturedOutput,
                        .truncation_notice = std::string(kTruncationNotice)};
  const auto start = std::chrono::steady_clock::now();
  core::Partial<core::ProcessOutput> run = core::RunProcess(limited, command);
  cancel();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return ShellRun{.output = std::move(run.value),
                  .error = run.error,
                  .duration_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()};
}

}  // namespace tavelund::builder
