// The one list of what a confined run may touch. Landlock and bubblewrap both draw their rules
// from it, and the editor's own description of the protection names the same items.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/sandbox.h"

namespace tavelund::platform::sandbox {

struct AccessPlan {
  // Read, write, create and remove beneath these (the project, the temporary folder, caches).
  std::vector<std::filesystem::path> writable;
  // Read and execute beneath these (the system, toolchains, the editor's git settings).
  std::vector<std::filesystem::path> readable;
  // Device files that may be read and written (/dev/null and the like).
  std::vector<std::filesystem::path> devices;
  // Entries the run's environment gains ("TMPDIR=...") and loses (names).
  std::vector<std::string> extra_env;
  std::vector<std::string> unset_env;
};

// The system folders every run may read and execute.
const std::vector<std::filesystem::path>& SystemReadable();

// What a run's rules draw from the computer rather than from the run: the folders that exist to
// be read, the toolchains on PATH, the package caches and the folders no run may open. Working it
// out takes hundreds of file-system look-ups; it changes only with the environment or with what
// is installed in a PATH folder, so it is kept and reused while both stay as they were.
struct Surroundings {
  std::filesystem::path home;                  // $HOME, cleaned
  std::filesystem::path temp_base;             // where run folders are made, cleaned
  std::vector<std::filesystem::path> guarded;  // home, the profile and the editor's data
  std::vector<std::filesystem::path> editor_data;
  std::vector<std::filesystem::path> caches;    // written by builds
  std::vector<std::filesystem::path> readable;  // system folders and toolchains
  std::vector<std::filesystem::path> git_settings;  // the teacher's git and SSH settings
  std::vector<std::filesystem::path> devices;
};

// The surroundings as they are now: reused when the environment and the PATH folders are as they
// were when it was last worked out (safe to call from any thread).
std::shared_ptr<const Surroundings> CurrentSurroundings();

// The package and toolchain caches a build writes: npm, pnpm, Go and corepack, each only when
// its tool is on PATH (and then created when missing, so a rule can name it). `home` is $HOME.
std::vector<std::filesystem::path> BuildCaches(const std::filesystem::path& home);

// Folders of toolchains found on PATH inside the home folder (~/.nvm/..., ~/.local/bin), which
// the system folders do not cover.
std::vector<std::filesystem::path> HomeToolchains(const std::filesystem::path& home);

// Everything a run with `scope` may touch, its private temporary folder being `temp_dir`.
// Paths that do not exist are left out.
AccessPlan PlanAccess(const Scope& scope, const std::filesystem::path& temp_dir);
AccessPlan PlanAccess(const Scope& scope, const std::filesystem::path& temp_dir, const Surroundings& around);

// Refuses a project root that would open more than a project: "/", the home folder or one of
// its parents, or the editor's own data (or a parent of it). Error: ErrUnconfinableRoot.
core::Error CheckProjectRoot(const std::filesystem::path& root);
core::Error CheckProjectRoot(const std::filesystem::path& root, const Surroundings& around);

}  // namespace tavelund::platform::sandbox
