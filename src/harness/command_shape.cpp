/*
 * Decides from the arguments alone whether a listed tool could be made to start something other
 * than itself. RunsOnlyItself reduces argv[0] to a lower-case base name and hands the whole argv
 * to the check for node, git, npm and pnpm, or go; each check scans from index 1 and answers false
 * at the first argument that brings in code, a program or a setting. Names without a check get
 * true, even unlisted ones, so the result means something only once the allow list has accepted
 * the program.
 */
#include "harness/command_shape.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "core/strings.h"
#include "harness/shell_programs.h"

namespace tavelund::harness {

namespace {

using Args = std::vector<std::string>;

bool OneOf(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

bool StartsWithAny(std::string_view arg, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return arg.starts_with(prefix); });
}

// The size test protects `arg[1]` and leaves out a lone `-`. `-pe` is a cluster, `--eval` is not.
bool ShortCluster(std::string_view arg) { return arg.size() > 1 && arg[0] == '-' && arg[1] != '-'; }

// Code given on node's command line; the arguments after the script belong to the script.
bool NodeRunsOnlyItself(const Args& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--" || !arg.starts_with("-")) return true;
    if (StartsWithAny(arg, {"--eval", "--print"})) return false;
    // Letters can be joined, so `-pe 1+1` has to be caught as well as `-e`.
    if (ShortCluster(arg) && arg.find_first_of("ep", 1) != std::string::npos) return false;
  }
  return true;
}

// Git's builtin subcommands that neither write settings nor take a program to run; anything
// else may be an alias, and an alias can run any command.
constexpr std::string_view kPlainGitCommands[] = {
    "add",       "blame",     "branch",   "checkout", "cherry",    "cherry-pick", "clean",
    "clone",     "commit",    "describe", "diff",     "fetch",     "format-patch", "fsck",
    "gc",        "grep",      "init",     "log",      "ls-files",  "ls-remote",   "ls-tree",
    "merge",     "mv",        "notes",    "pull",     "push",      "range-diff",  "rebase",
    "reflog",    "remote",    "reset",    "restore",  "revert",    "rm",          "shortlog",
    "show",      "show-branch", "show-ref", "stash",  "status",    "switch",      "tag",
    "worktree",  "rev-parse", "rev-list", "cat-file", "version",   "help"};

bool GitRunsOnlyItself(const Args& argv) {
  std::size_t i = 1;
  while (i < argv.size() && argv[i].starts_with("-")) {
    if (!OneOf(argv[i], {"--no-pager", "-P", "--version", "--help", "-h", "--no-optional-locks"})) {
      return false;  // -c, --config-env, -C, --git-dir, --exec-path ... change what git runs
    }
    ++i;
  }
  if (i >= argv.size()) return true;
  const std::string& command = argv[i];
  if (std::find(std::begin(kPlainGitCommands), std::end(kPlainGitCommands), command) ==
      std::end(kPlainGitCommands)) {
    return false;
  }
  for (++i; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    // Matching by prefix also catches values joined with `=`, as in `--upload-pack=prog`. It may
    // catch more than needed, such as an order file given to diff with `-O`, which only costs an
    // approval.
    if (StartsWithAny(arg, {"--exec", "--upload-pack", "--receive-pack", "--config", "--template",
                            "--open-files-in-pager", "--extcmd", "--tool", "-O"})) {
      return false;
    }
    // `-x` and `-u` depend on the subcommand: `git push -u origin main` merely sets the upstream
    // and passes, while `-u` for clone names a program.
    if (arg == "-c" || (command == "rebase" && arg == "-x") ||
        ((command == "clone" || command == "ls-remote") && arg == "-u")) {
      return false;
    }
  }
  return true;
}

// npm and pnpm: subcommands that fetch and run a package or change how scripts are run.
bool PackageManagerRunsOnlyItself(const Args& argv) {
  bool subcommand_seen = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") break;
    if (arg == "-c" || StartsWithAny(arg, {"--call", "--shell-mode", "--script-shell",
                                           "--node-options"})) {
      return false;
    }
    // Only the first bare word is the subcommand. In `npm run x` that is `run`, so `x` is a script
    // name and is not mistaken for `npm x`.
    if (arg.starts_with("-") || subcommand_seen) continue;
    subcommand_seen = true;
    if (OneOf(arg, {"exec", "x", "dlx", "explore", "create", "init", "innit", "config", "c", "set"})) {
      return false;
    }
  }
  return true;
}

bool GoRunsOnlyItself(const Args& argv) {
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (StartsWithAny(argv[i], {"-exec", "--exec", "-toolexec", "--toolexec"})) return false;
    // At `i == 1` there are at least two entries, so `begin() + 2` is at most the end. `go env
    // GOPATH` passes; `-w` and `-u` change stored settings.
    if (i == 1 && argv[i] == "env" &&
        std::any_of(argv.begin() + 2, argv.end(), [](const std::string& a) { return a == "-w" || a == "-u"; })) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunsOnlyItself(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  // Named the way the allow list matches names: any letter case, ".exe" dropped.
  std::string base = core::ToLowerAscii(shell::BaseName(argv[0]));
  // Lower-casing first lets `Git.EXE` end in `.exe` and become `git`. Other suffixes stay, so
  // `npm.cmd` does not reach the npm check.
  if (base.ends_with(".exe")) base.resize(base.size() - 4);
  if (base == "node") return NodeRunsOnlyItself(argv);
  if (base == "git") return GitRunsOnlyItself(argv);
  if (base == "npm" || base == "pnpm") return PackageManagerRunsOnlyItself(argv);
  if (base == "go") return GoRunsOnlyItself(argv);
  return true;
}

}  // namespace tavelund::harness
