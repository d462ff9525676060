#include "git/run_git.h"

#include <fmt/format.h>

#include <filesystem>

#include "core/strings.h"
#include "core/subprocess.h"
#include "git/git_sandbox.h"
#include "harness/refuse_nul.h"

namespace tavelund::git {

namespace {

core::Error RefuseNulArguments(std::string_view dir, const std::vector<std::string>& args) {
  if (core::Error err = harness::RefuseNul("작업 폴더", dir)) return err;
  for (const std::string& arg : args) {
    if (core::Error err = harness::RefuseNul("git 인자", arg)) return err;
  }
  return {};
}

std::vector<std::string> GitEnvironment(std::string_view dir) {
  // Nobody can answer a username or passphrase question: fail at once instead of waiting.
  std::vector<std::string> env{"GIT_TERMINAL_PROMPT=0"};
  if (!dir.empty()) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(dir), ec);
    std::filesystem::path folder = absolute.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "/a/p/" names /a/p
    if (!ec && folder.has_parent_path() && folder != folder.root_path()) {
      env.push_back("GIT_CEILING_DIRECTORIES=" + folder.parent_path().string());
    }
  }
  return env;
}

}  // namespace

core::Result<std::string> runGitCmdUntrimmed(const core::Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& args) {
  if (core::Error err = RefuseNulArguments(dir, args)) return err;
  const core::Command command{.program = "git",
                              .args = args,
                              .working_dir = std::filesystem::path(std::string(dir)),
                              .extra_env = GitEnvironment(dir),
                              .output = core::OutputMode::kSeparate};
  // Confined like every program the editor starts (git/git_sandbox.h).
  core::Partial<core::ProcessOutput> run =
      platform::sandbox::RunConfined(ctx, command, GitSandboxScope(dir, args));
  if (run.error) {
    return core::Errorf("git {} 실패: {} ({})", fmt::join(args, " "), run.error,
                        core::TrimSpace(run.value.err));
  }
  return std::move(run.value.out);
}

core::Result<std::string> runGitCmd(const core::Context& ctx, std::string_view dir,
                                    const std::vector<std::string>& args) {
  std::string out = TRY(runGitCmdUntrimmed(ctx, dir, args));
  return std::string(core::TrimSpace(out));
}

}  // namespace tavelund::git
