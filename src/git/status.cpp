#include "core/strings.h"
#include "git/repository.h"
#include "git/run_git.h"

namespace tavelund::git {

namespace {
void Append(std::optional<std::vector<std::string>>& list, std::string_view path) {
  if (!list) list.emplace();
  list->emplace_back(path);
}
}  // namespace

GitStatus ParsePorcelainStatus(std::string_view listing) {
  GitStatus status;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    const std::string_view line = listing.substr(start, end - start);
    start = end + 1;
    if (line.size() < 3) continue;
    const std::string_view path = core::TrimSpace(line.substr(3));
    Append(line.starts_with("??") ? status.UntrackedFiles : status.ModifiedFiles, path);
  }
  status.Clean = !status.ModifiedFiles && !status.UntrackedFiles;
  return status;
}

core::Result<GitStatus> GetStatus(const core::Context& ctx, std::string_view dir) {
  std::string branch = TRY(runGitCmd(ctx, dir, {"branch", "--show-current"}));
  // Trimming the listing would cut the status blank off its first line and a letter off its path.
  const std::string listing = TRY(runGitCmdUntrimmed(ctx, dir, {"status", "--porcelain"}));
  GitStatus status = ParsePorcelainStatus(listing);
  status.CurrentBranch = branch.empty() ? "detached" : std::move(branch);
  return status;
}

}  // namespace tavelund::git
