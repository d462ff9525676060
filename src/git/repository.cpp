#include "git/repository.h"

#include <fmt/format.h>

#include <chrono>

#include "core/strings.h"
#include "git/errors.h"
#include "git/hook_refusal.h"
#include "git/hooks.h"
#include "git/identity.h"
#include "git/local_exclude.h"
#include "git/run_git.h"

namespace tavelund::git {

core::Error InitRepo(const core::Context& ctx, std::string_view dir) {
  if (runGitCmd(ctx, dir, {"status"})) return {};
  TRY(runGitCmd(ctx, dir, {"init"}));
  // An old git without this branch still leaves a usable repository.
  (void)runGitCmd(ctx, dir, {"checkout", "-b", std::string(kInitialBranch)});
  // The mark lets a later look put back hooks that went missing; the hooks themselves make the
  // pre-commit scan AGENTS.md promises run from the first commit. Neither failing stops git use.
  (void)runGitCmd(ctx, dir, {"config", "--local", std::string(kCreatedByEditorKey), "true"});
  (void)InstallMissingHooks(std::string(dir));
  (void)ExcludeInstalledDependencies(std::string(dir));
  return {};
}

std::string DefaultCommitMessage(core::SystemTime now) {
  const std::tm local = core::LocalTime(now);
  return fmt::format("chore: update project ({:04}-{:02}-{:02} {:02}:{:02})", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
}

core::Error StageAndCommit(const core::Context& ctx, std::string_view dir,
                           std::string_view message) {
  std::string text(core::TrimSpace(message));
  if (text.empty()) text = DefaultCommitMessage(std::chrono::system_clock::now());
  // Asked before anything is staged, so the teacher's answer is the only thing missing.
  if (!HasIdentity(ctx, dir)) return ErrIdentityMissing;
  TRY(runGitCmd(ctx, dir, {"add", "-A"}));
  core::Result<std::string> committed = runGitCmd(ctx, dir, {"commit", "-m", text});
  if (committed) return {};
  if (std::optional<core::Error> refused = ExplainHookRefusal(ctx, dir, text, committed.error())) {
    return *refused;
  }
  // git explains "nothing to commit" on standard output, which the failure does not carry.
  core::Result<std::string> listing = runGitCmd(ctx, dir, {"status", "--porcelain"});
  if (!listing || !listing->empty()) return committed.error();
  core::Result<std::string> words = runGitCmd(ctx, dir, {"status"});
  return core::Error::WithDetail(
      std::string(ErrNothingToCommit.message()),
      GitWords{.output = fmt::format("$ git commit -m {}\n{}\n{}", text, words.value_or(""),
                                     committed.error().message())},
      {ErrNothingToCommit, committed.error()});
}

}  // namespace tavelund::git
