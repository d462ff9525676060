/*
 * Builds the sandbox scope for one git run, adding write access only for existing local folders
 * named in a push.
 */
#include "git/git_sandbox.h"

#include <filesystem>

namespace tavelund::git {

platform::sandbox::Scope GitSandboxScope(std::string_view dir, const std::vector<std::string>& args) {
  platform::sandbox::Scope scope{.project_root = std::string(dir),
                                 .purpose = platform::sandbox::Purpose::kEditorGit};
  if (args.empty() || args.front() != "push") return scope;
  for (const std::string& arg : args) {
    const std::filesystem::path path(arg);
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing, so such a path
    // is skipped.
    if (path.is_absolute() && std::filesystem::is_directory(path, ec)) {
      scope.extra_writable.push_back(path);
    }
  }
  return scope;
}

}  // namespace tavelund::git
