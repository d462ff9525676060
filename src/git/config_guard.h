// What keeps git from running a program that a project's own configuration names. A project folder
// can arrive with its `.git` intact (a copied folder, an archive, an agent's edits), and several
// configuration keys make git start a program: an fsmonitor on every status, hooks, clean and
// smudge filters, diff and merge drivers, signing programs, ssh and credential helpers. Every git
// the editor starts gets command-scope overrides for those keys, which git reads after the
// repository's own files, so they win. Reading the configuration to find them runs nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavelund::git {

// One entry of `git config --show-scope --null --list`.
struct ConfigEntry {
  std::string scope;  // "system", "global", "local", "worktree", "command"
  std::string key;    // section and name lower-cased by git, the subsection as written
  std::string value;
};

struct ConfigOverride {
  std::string key;
  std::string value;
};

// What a repository has to have neutralised, besides the overrides every run gets.
struct GitGuard {
  std::vector<ConfigOverride> overrides;  // in the order git must read them
  std::vector<std::string> extra_env;     // "NAME=value" entries
  // Program keys the project sets that no override can replace (git keeps their first value):
  // remote.<name>.receivepack and .uploadpack. A git that talks to a remote is not run at all.
  std::vector<std::string> unpinnable;
};

// The arguments that list the configuration git would read in a folder, with scopes.
std::vector<std::string> ConfigListingArgs();

// Reads the NUL-separated listing: "scope\0key\nvalue\0" per entry ("scope\0key\0" for a key given
// without a value). A truncated last entry is dropped.
std::vector<ConfigEntry> ParseConfigListing(std::string_view listing);

// The overrides for a project in folder `dir` (absolute) whose effective configuration is
// `entries`:
// - always: core.fsmonitor off, core.hooksPath pinned to `dir`/.git/hooks (the project's own hooks,
//   where the template hooks live, still run), the ext:: transport never allowed, and no recursion
//   into submodules, whose own configuration is never read here;
// - for every key of the program-running list that the project's own files set (local or worktree
//   scope, includes counted): the teacher's value for that key from the system or global
//   configuration when there is one, a value that runs nothing otherwise;
// - when the project names a credential helper, the helper list is emptied and the teacher's own
//   helpers are named again, in their order;
// - when the project sets core.gitProxy, GIT_PROXY_COMMAND is emptied; when it sets core.worktree,
//   GIT_WORK_TREE pins the work tree to `dir`, so a commit never gathers files from a folder the
//   project names.
GitGuard GuardFor(std::string_view dir, const std::vector<ConfigEntry>& entries);

// Whether `args` (git's arguments, leading options first) run a command that talks to a remote:
// push, fetch, pull, ls-remote, clone, remote, archive or submodule.
bool TalksToRemote(const std::vector<std::string>& args);

// The environment entries that hand `overrides` to git and every git it starts (GIT_CONFIG_COUNT,
// GIT_CONFIG_KEY_n, GIT_CONFIG_VALUE_n); keys and values pass unchanged, whatever they hold.
std::vector<std::string> OverrideEnvironment(const std::vector<ConfigOverride>& overrides);

// Environment every git the editor starts gets: no pager and no editor, whatever the configuration
// names (nobody is at a terminal to use either).
std::vector<std::string> QuietEnvironment();

}  // namespace tavelund::git
