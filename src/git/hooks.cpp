#include "git/hooks.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "core/files.h"
#include "git/local_exclude.h"
#include "git/repository.h"
#include "git/run_git.h"
#include "harness/agent_rules/install_harness_templates.h"
#include "harness/safe_path_fs.h"

namespace tavelund::git {

core::Error InstallMissingHooks(const std::string& dir) {
  const harness::RootedFolder root = TRY(harness::RootedFolder::Open(dir));
  const harness::RootedPath hooks_dir = TRY(root.Locate(".git/hooks"));
  TRY(root.MakeDirs(hooks_dir));
  for (std::string_view name : {"pre-commit", "pre-push"}) {
    const std::string_view text = TRY(harness::HookText(name));
    const harness::RootedPath path = TRY(root.Locate(fmt::format(".git/hooks/{}", name)));
    if (core::Error err = root.CreateNewFile(path, text, 0755)) {
      const auto* detail = core::As<core::PathErrorDetail>(err);
      if (detail && detail->err == EEXIST) continue;
      return err;
    }
    // The creation mode passes through the umask; a hook git cannot execute never runs.
    if (core::Result<core::UniqueFd> written = root.OpenAt(path, O_RDONLY | O_NONBLOCK | O_NOCTTY)) {
      (void)::fchmod(written->get(), 0755);
    }
  }
  return {};
}

core::Error EnsureRepository(const core::Context& ctx, std::string_view dir) {
  TRY(InitRepo(ctx, dir));
  core::Result<std::string> made =
      runGitCmd(ctx, dir, {"config", "--local", "--get", std::string(kCreatedByEditorKey)});
  if (made && *made == "true") {
    // Repositories made before the exclusion existed get it too; a hook missing matters more.
    (void)ExcludeInstalledDependencies(std::string(dir));
    return InstallMissingHooks(std::string(dir));
  }
  return {};
}

}  // namespace tavelund::git
