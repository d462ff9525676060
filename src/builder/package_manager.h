// Which Node package manager a project can really use on this machine, and whether its
// dependencies must be installed before a build.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelund::builder {

struct PackageManager {
  std::string name;           // "npm" or "pnpm"
  std::string build_command;  // "npm run build" / "pnpm run build"
  // The install a build needs; "npm ci" keeps to package-lock.json, "npm install" makes one.
  // Lifecycle scripts of downloaded packages are never run (see InstallCommand's note).
  std::string install_command;
};

// pnpm only when `pnpm_installed` and the project holds pnpm-lock.yaml (its lock file is then the
// one the project keeps); otherwise npm: `npm ci` with package-lock.json, else `npm install`.
PackageManager ChoosePackageManager(const std::string& root, bool pnpm_installed);

// The same, asking the search path whether pnpm is installed.
PackageManager ChoosePackageManager(const std::string& root);

// Why root/node_modules must be (re)installed before building, in Korean, or nothing when no
// install is needed: the project's package.json declares no dependencies (or cannot be read), or
// node_modules is newer than every lock file the project holds.
std::optional<std::string> DependencyInstallReason(const std::string& root);

// Records that an install has just finished, so the lock files it wrote count as installed.
void MarkDependenciesInstalled(const std::string& root);

// Whether the project's package.json declares any dependencies or devDependencies.
bool DeclaresDependencies(const std::string& root);

}  // namespace tavelund::builder
