#include "git/repository.h"

#include <fmt/format.h>

#include <chrono>

#include "core/strings.h"
#include "git/run_git.h"

namespace tavelund::git {

core::Error InitRepo(const core::Context& ctx, std::string_view dir) {
  if (runGitCmd(ctx, dir, {"status"})) return {};
  TRY(runGitCmd(ctx, dir, {"init"}));
  // An old git without this branch still leaves a usable repository.
  (void)runGitCmd(ctx, dir, {"checkout", "-b", std::string(kInitialBranch)});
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
  TRY(runGitCmd(ctx, dir, {"add", "-A"}));
  TRY(runGitCmd(ctx, dir, {"commit", "-m", text}));
  return {};
}

}  // namespace tavelund::git
