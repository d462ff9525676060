/*
 * Builds the bwrap command line that gives a run its own view of the file system. bwrap applies
 * its mount options in the order given and a later mount covers an earlier one, so the sequence
 * matters: system folders, then empty folders over /tmp and home, then the plan's readable and
 * finally its writable folders. WrapWithBubblewrap puts the program and its arguments behind those
 * options.
 */
#include "platform/sandbox_bubblewrap.h"

#include <algorithm>
#include <system_error>

namespace tavelund::platform::sandbox {

namespace fs = std::filesystem;

namespace {

// The root counts as a component: /usr/lib has depth 3.
std::size_t Depth(const fs::path& path) { return static_cast<std::size_t>(std::distance(path.begin(), path.end())); }

// Outer folders first, so that a mount inside another one is not hidden by it.
std::vector<fs::path> OuterFirst(std::vector<fs::path> paths) {
  std::stable_sort(paths.begin(), paths.end(),
                   [](const fs::path& a, const fs::path& b) { return Depth(a) < Depth(b); });
  return paths;
}

bool IsUnder(const fs::path& path, const fs::path& folder) {
  const auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

}  // namespace

std::vector<std::string> BubblewrapArguments(const AccessPlan& plan, const fs::path& home,
                                             const fs::path& cwd) {
  // A session of its own: no terminal to push keystrokes into. A process namespace of its own,
  // ended with the editor's run.
  std::vector<std::string> args = {"--die-with-parent", "--new-session", "--unshare-pid",
                                   "--unshare-ipc"};
  // The merged-/usr links (/bin -> usr/bin) stay links, so that /bin/sh is where it always is.
  std::vector<fs::path> mounted;
  for (const fs::path& system : SystemReadable()) {
    std::error_code ec;
    // Both get fresh mounts below; the host's /proc would not match the run's own process
    // namespace.
    if (system == "/proc" || system == "/dev") continue;
    if (fs::is_symlink(system, ec)) {
      const fs::path target = fs::read_symlink(system, ec);
      if (!ec) args.insert(args.end(), {"--symlink", target.string(), system.string()});
    } else if (fs::exists(system, ec)) {
      args.insert(args.end(), {"--ro-bind", system.string(), system.string()});
      mounted.push_back(system);
    }
  }
  args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev"});

  std::vector<fs::path> empty = {"/tmp"};
  // A home of "/" is left out, because an empty mount there would hide the system folders mounted
  // before it.
  if (home.is_absolute() && home != home.root_path()) empty.push_back(home);
  for (const fs::path& folder : OuterFirst(empty)) args.insert(args.end(), {"--tmpfs", folder.string()});

  for (const fs::path& path : OuterFirst(plan.readable)) {
    // A path such as /usr/local/bin is already visible through /usr. Only real mounts count here,
    // not the links made above.
    const bool covered = std::any_of(mounted.begin(), mounted.end(),
                                     [&](const fs::path& m) { return IsUnder(path, m); });
    if (covered || path == "/proc" || path == "/dev") continue;
    args.insert(args.end(), {"--ro-bind", path.string(), path.string()});
  }
  // Writable folders come last, so a project inside a readable folder still ends up writable.
  for (const fs::path& path : OuterFirst(plan.writable)) {
    args.insert(args.end(), {"--bind", path.string(), path.string()});
  }
  if (!cwd.empty()) args.insert(args.end(), {"--chdir", cwd.string()});
  args.push_back("--");
  return args;
}

core::Command WrapWithBubblewrap(core::Command command, const std::string& program_path,
                                 const AccessPlan& plan, const std::string& bwrap_path,
                                 const fs::path& home) {
  std::vector<std::string> args = BubblewrapArguments(plan, home, command.working_dir);
  // The old arguments are copied behind the program before `command.args` is replaced.
  args.push_back(program_path);
  args.insert(args.end(), command.args.begin(), command.args.end());
  command.program = bwrap_path;
  command.args = std::move(args);
  return command;
}

}  // namespace tavelund::platform::sandbox
