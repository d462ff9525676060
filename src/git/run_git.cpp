/*
 * Runs git in two steps: a first git process lists the configuration that applies in the folder,
 * then the wanted command runs with environment overrides derived from that listing. runGitCmd
 * trims what runGitCmdUntrimmed returns; the latter refuses NULs, builds the environment and
 * starts the command, in that order, because reading the configuration already starts a process in
 * the caller's folder. Nothing is kept between calls, so the configuration is read afresh each
 * time.
 */
#include "git/run_git.h"

#include <fmt/format.h>

#include <filesystem>

#include "core/strings.h"
#include "core/subprocess.h"
#include "git/config_guard.h"
#include "git/errors.h"
#include "git/git_sandbox.h"
#include "harness/refuse_nul.h"

namespace tavelund::git {

namespace {

// A process argument ends at its first NUL, so "feat/x\0:main" would reach git as "feat/x" without
// this check.
core::Error RefuseNulArguments(std::string_view dir, const std::vector<std::string>& args) {
  if (core::Error err = harness::RefuseNul("작업 폴더", dir)) return err;
  for (const std::string& arg : args) {
    if (core::Error err = harness::RefuseNul("git 인자", arg)) return err;
  }
  return {};
}

// Works on the text of the path, without resolving links: "/a/b/../p/" becomes "/a/p/" and then
// /a/p. An empty path stands for failure.
std::filesystem::path AbsoluteFolder(std::string_view dir) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(std::string(dir), ec);
  if (ec) return {};
  std::filesystem::path folder = absolute.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // "/a/p/" names /a/p
  return folder;
}

std::vector<std::string> GitEnvironment(std::string_view dir) {
  // Nobody can answer a username or passphrase question: fail at once instead of waiting.
  std::vector<std::string> env{"GIT_TERMINAL_PROMPT=0"};
  const std::vector<std::string> quiet = QuietEnvironment();
  env.insert(env.end(), quiet.begin(), quiet.end());
  if (!dir.empty()) {
    const std::filesystem::path folder = AbsoluteFolder(dir);
    // For /a/p the ceiling is /a, so git looks in the project and climbs no further. The root
    // folder has nothing above it and gets none.
    if (!folder.empty() && folder.has_parent_path() && folder != folder.root_path()) {
      env.push_back("GIT_CEILING_DIRECTORIES=" + folder.parent_path().string());
    }
  }
  return env;
}

// The arguments are those of the caller's command even when the configuration listing failed, so
// the message names what was asked for.
core::Error RunFailure(const std::vector<std::string>& args, const core::Error& error,
                       std::string_view err) {
  return core::Errorf("git {} 실패: {} ({})", fmt::join(args, " "), error, core::TrimSpace(err));
}

// The configuration git would read in `dir`, turned into the overrides that keep every program it
// names from running. Reading it runs nothing; a configuration git cannot read fails here as the
// command itself would have.
core::Result<std::vector<std::string>> GuardedEnvironment(const core::Context& ctx,
                                                          std::string_view dir,
                                                          const std::vector<std::string>& args) {
  std::vector<std::string> env = GitEnvironment(dir);
  const core::Command listing_command{.program = "git",
                                      .args = ConfigListingArgs(),
                                      .working_dir = std::filesystem::path(std::string(dir)),
                                      .extra_env = env,
                                      .output = core::OutputMode::kSeparate};
  // The scope comes from the listing's own arguments, not from the caller's command.
  core::Partial<core::ProcessOutput> listing = platform::sandbox::RunConfined(
      ctx, listing_command, GitSandboxScope(dir, listing_command.args));
  if (listing.error) return RunFailure(args, listing.error, listing.value.err);
  // An empty dir means the current folder: "." in /w becomes "/w/.", then "/w/", then /w.
  const std::filesystem::path folder = AbsoluteFolder(dir.empty() ? "." : dir);
  const GitGuard guard = GuardFor(folder.string(), ParseConfigListing(listing.value.out));
  // Entries in unpinnable stop the command only if TalksToRemote holds for it; otherwise it goes
  // on with the overrides.
  if (!guard.unpinnable.empty() && TalksToRemote(args)) {
    return core::Errorf("git {} 실패: {}: {}", fmt::join(args, " "), ErrProjectGitProgram,
                        fmt::join(guard.unpinnable, ", "));
  }
  const std::vector<std::string> overrides = OverrideEnvironment(guard.overrides);
  env.insert(env.end(), overrides.begin(), overrides.end());
  env.insert(env.end(), guard.extra_env.begin(), guard.extra_env.end());
  return env;
}

}  // namespace

core::Result<std::string> runGitCmdUntrimmed(const core::Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& args) {
  if (core::Error err = RefuseNulArguments(dir, args)) return err;
  std::vector<std::string> env = TRY(GuardedEnvironment(ctx, dir, args));
  const core::Command command{.program = "git",
                              .args = args,
                              .working_dir = std::filesystem::path(std::string(dir)),
                              .extra_env = std::move(env),
                              .output = core::OutputMode::kSeparate};
  // Confined like every program the editor starts (git/git_sandbox.h).
  core::Partial<core::ProcessOutput> run =
      platform::sandbox::RunConfined(ctx, command, GitSandboxScope(dir, args));
  // On failure standard output is dropped and just standard error goes into the message, which is
  // why StageAndCommit asks git status again.
  if (run.error) return RunFailure(args, run.error, run.value.err);
  // A member of a local is not moved implicitly; without std::move the whole output would be
  // copied.
  return std::move(run.value.out);
}

core::Result<std::string> runGitCmd(const core::Context& ctx, std::string_view dir,
                                    const std::vector<std::string>& args) {
  std::string out = TRY(runGitCmdUntrimmed(ctx, dir, args));
  return std::string(core::TrimSpace(out));
}

}  // namespace tavelund::git
