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
  // The next NUL-terminated field; the rest when the listing ends without one.
  const auto next_field = [&listing]() {
    const std::size_t end = listing.find('\0');
    const std::string_view field = listing.substr(0, end);
    listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
    return field;
  };
  while (!listing.empty()) {
    const std::string_view entry = next_field();
    if (entry.size() < 4) continue;
    const std::string_view code = entry.substr(0, 2);
    const std::string_view path = entry.substr(3);
    if (code == "??") {
      Append(status.UntrackedFiles, path);
    } else if (code.find_first_of("RC") != std::string_view::npos) {
      // A rename or copy: its origin is the next field.
      const std::string_view from = next_field();
      Append(status.ModifiedFiles, std::string(from) + " → " + std::string(path));
    } else {
      Append(status.ModifiedFiles, path);
    }
  }
  status.Clean = !status.ModifiedFiles && !status.UntrackedFiles;
  return status;
}

core::Result<GitStatus> GetStatus(const core::Context& ctx, std::string_view dir) {
  std::string branch = TRY(runGitCmd(ctx, dir, {"branch", "--show-current"}));
  // Trimming the listing would cut the status blank off its first line and a letter off its path.
  const std::string listing = TRY(runGitCmdUntrimmed(ctx, dir, {"status", "--porcelain", "-z"}));
  GitStatus status = ParsePorcelainStatus(listing);
  status.CurrentBranch = branch.empty() ? "detached" : std::move(branch);
  return status;
}

}  // namespace tavelund::git
