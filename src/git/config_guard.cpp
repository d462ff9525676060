#include "git/config_guard.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

namespace tavelund::git {

namespace {

// A key of the form section[.subsection].name. `subsection` is "" for keys without one, "*" for any
// subsection, or one exact subsection.
struct ProgramKey {
  std::string_view section;
  std::string_view subsection;
  std::string_view name;
  std::string_view inert;  // a value that runs nothing (or fails) when the teacher sets none
  std::string_view why;
};

// Every configuration key with which git 2.39 starts a program in the repository's own process
// tree. Keys only git's own serving side reads from the repository it serves
// (uploadpack.packObjectsHook is already ignored in repository files by git itself) and aliases
// (they never shadow the built-in commands the editor runs) need nothing here. The rest of the
// list is held elsewhere in this file, each for its reason: core.fsmonitor, core.hooksPath and
// protocol.ext.allow are pinned on every run (GuardFor); credential.helper and
// credential.<url>.helper add to a list, so it is emptied and refilled (ResetCredentialHelpers);
// core.gitProxy and remote.<name>.receivepack/.uploadpack keep their first value, so the first is
// held by the environment and the others refuse a run that talks to a remote; core.pager,
// pager.<command>, core.editor and sequence.editor give way to environment variables
// (QuietEnvironment).
constexpr std::array kProgramKeys = {
    ProgramKey{"core", "", "sshcommand", "ssh", "replaces ssh for every ssh remote"},
    ProgramKey{"core", "", "askpass", "", "asked for user names and passwords"},
    ProgramKey{"core", "", "alternaterefscommand", "", "run when objects are sent or received"},
    ProgramKey{"gpg", "", "program", "gpg", "signs and verifies commits and tags"},
    ProgramKey{"gpg", "openpgp", "program", "gpg", "the same for the openpgp format"},
    ProgramKey{"gpg", "x509", "program", "gpgsm", "the same for the x509 format"},
    ProgramKey{"gpg", "ssh", "program", "ssh-keygen", "the same for the ssh format"},
    ProgramKey{"gpg", "ssh", "defaultkeycommand", "", "run to find an ssh signing key"},
    ProgramKey{"commit", "", "gpgsign", "false", "starts the signing program on every commit"},
    ProgramKey{"tag", "", "gpgsign", "false", "starts the signing program on every tag"},
    ProgramKey{"push", "", "gpgsign", "false", "starts the signing program on every push"},
    ProgramKey{"diff", "", "external", "", "replaces the built-in diff (empty: diff fails)"},
    ProgramKey{"diff", "*", "command", "", "a diff driver .gitattributes selects"},
    ProgramKey{"diff", "*", "textconv", "cat", "converts files before diffing"},
    ProgramKey{"merge", "*", "driver", "false", "a merge driver (false: reported as a conflict)"},
    ProgramKey{"filter", "*", "clean", "", "run on add, commit and status (empty: none)"},
    ProgramKey{"filter", "*", "smudge", "", "run on checkout (empty: none)"},
    ProgramKey{"filter", "*", "process", "", "a long-running filter (empty: none)"},
    ProgramKey{"filter", "*", "required", "false", "a filter git may not skip"},
    ProgramKey{"difftool", "*", "cmd", "false", "run by difftool"},
    ProgramKey{"difftool", "*", "path", "", "the program a named difftool runs"},
    ProgramKey{"mergetool", "*", "cmd", "false", "run by mergetool"},
    ProgramKey{"mergetool", "*", "path", "", "the program a named mergetool runs"},
    ProgramKey{"interactive", "", "difffilter", "cat", "filters add -p's diff"},
    ProgramKey{"remote", "*", "vcs", "", "names the remote helper program (empty: fails)"},
    ProgramKey{"submodule", "*", "update", "none", "\"!command\" runs on submodule update"},
    ProgramKey{"trailer", "*", "command", "", "run when trailers are added"},
    ProgramKey{"trailer", "*", "cmd", "", "run when trailers are added"},
    ProgramKey{"init", "", "templatedir", "", "hooks copied in when a repository is made again"},
};

struct SplitKey {
  std::string_view section, subsection, name;
};

SplitKey Split(std::string_view key) {
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  if (first == std::string_view::npos) return {key, "", ""};
  if (first == last) return {key.substr(0, first), "", key.substr(first + 1)};
  return {key.substr(0, first), key.substr(first + 1, last - first - 1), key.substr(last + 1)};
}

bool Matches(const ProgramKey& rule, const SplitKey& key) {
  if (key.section != rule.section || key.name != rule.name) return false;
  if (rule.subsection == "*") return !key.subsection.empty();
  return key.subsection == rule.subsection;
}

bool FromProject(const ConfigEntry& entry) {
  return entry.scope == "local" || entry.scope == "worktree";
}

bool FromTeacher(const ConfigEntry& entry) {
  return entry.scope == "system" || entry.scope == "global";
}

const ProgramKey* RuleFor(const SplitKey& key) {
  for (const ProgramKey& rule : kProgramKeys) {
    if (Matches(rule, key)) return &rule;
  }
  return nullptr;
}

std::optional<std::string> TeacherValue(const std::vector<ConfigEntry>& entries,
                                        std::string_view key) {
  std::optional<std::string> value;
  for (const ConfigEntry& entry : entries) {
    if (FromTeacher(entry) && entry.key == key) value = entry.value;
  }
  return value;
}

bool IsCredentialHelper(const SplitKey& key) {
  return key.section == "credential" && key.name == "helper";
}

void AddOnce(std::vector<ConfigOverride>& list, std::string_view key, std::string value) {
  for (const ConfigOverride& existing : list) {
    if (existing.key == key) return;
  }
  list.push_back({std::string(key), std::move(value)});
}

// An empty helper empties git's list of helpers; naming the teacher's own again after that keeps a
// teacher's credential store working for a project that tried to add its own.
void ResetCredentialHelpers(const std::vector<ConfigEntry>& entries,
                            std::vector<ConfigOverride>& overrides) {
  std::vector<ConfigOverride> resets;
  for (const ConfigEntry& entry : entries) {
    if (FromProject(entry) && IsCredentialHelper(Split(entry.key))) AddOnce(resets, entry.key, "");
  }
  if (resets.empty()) return;
  overrides.insert(overrides.end(), resets.begin(), resets.end());
  for (const ConfigEntry& entry : entries) {
    if (FromTeacher(entry) && IsCredentialHelper(Split(entry.key))) {
      overrides.push_back({entry.key, entry.value});
    }
  }
}

// Keys git takes the first value of, so a later override cannot replace the project's: the program
// run on the near side of a path or ssh remote.
bool FirstValueWins(const SplitKey& key) {
  return key.section == "remote" && !key.subsection.empty() &&
         (key.name == "receivepack" || key.name == "uploadpack");
}

std::string HooksFolder(std::string_view dir) {
  std::string folder(dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/.git/hooks";
}

}  // namespace

std::vector<std::string> ConfigListingArgs() {
  return {"config", "--show-scope", "--null", "--list"};
}

std::vector<ConfigEntry> ParseConfigListing(std::string_view listing) {
  std::vector<ConfigEntry> entries;
  std::size_t pos = 0;
  while (pos < listing.size()) {
    const std::size_t scope_end = listing.find('\0', pos);
    if (scope_end == std::string_view::npos) break;
    const std::size_t entry_end = listing.find('\0', scope_end + 1);
    if (entry_end == std::string_view::npos) break;
    const std::string_view scope = listing.substr(pos, scope_end - pos);
    const std::string_view entry = listing.substr(scope_end + 1, entry_end - scope_end - 1);
    const std::size_t newline = entry.find('\n');
    ConfigEntry parsed{std::string(scope), std::string(entry.substr(0, newline)), ""};
    if (newline != std::string_view::npos) parsed.value = std::string(entry.substr(newline + 1));
    entries.push_back(std::move(parsed));
    pos = entry_end + 1;
  }
  return entries;
}

GitGuard GuardFor(std::string_view dir, const std::vector<ConfigEntry>& entries) {
  GitGuard guard;
  guard.overrides = {
      {"core.fsmonitor", "false"},
      {"core.hooksPath", HooksFolder(dir)},
      {"protocol.ext.allow", "never"},
      // A submodule's own configuration is never read here, so git must not go into one: status
      // would run git inside it with that configuration's filters.
      {"submodule.recurse", "false"},
      {"diff.ignoreSubmodules", "dirty"},
      {"push.recurseSubmodules", "no"},
  };
  bool proxy = false;
  bool worktree = false;
  for (const ConfigEntry& entry : entries) {
    if (!FromProject(entry)) continue;
    const SplitKey key = Split(entry.key);
    if (key.section == "core" && key.subsection.empty() && key.name == "gitproxy") proxy = true;
    if (key.section == "core" && key.subsection.empty() && key.name == "worktree") worktree = true;
    if (FirstValueWins(key) && std::find(guard.unpinnable.begin(), guard.unpinnable.end(),
                                         entry.key) == guard.unpinnable.end()) {
      guard.unpinnable.push_back(entry.key);
    }
    const ProgramKey* rule = RuleFor(key);
    if (rule == nullptr) continue;
    AddOnce(guard.overrides, entry.key,
            TeacherValue(entries, entry.key).value_or(std::string(rule->inert)));
  }
  ResetCredentialHelpers(entries, guard.overrides);
  // core.gitProxy keeps the first value git reads, so no later override can replace the project's;
  // the environment variable is read before any configuration.
  if (proxy) guard.extra_env.push_back("GIT_PROXY_COMMAND=");
  if (worktree) guard.extra_env.push_back(fmt::format("GIT_WORK_TREE={}", dir));
  return guard;
}

bool TalksToRemote(const std::vector<std::string>& args) {
  static constexpr std::array<std::string_view, 8> kRemoteCommands = {
      "push", "fetch", "pull", "ls-remote", "clone", "remote", "archive", "submodule"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-c" || args[i] == "-C") {
      ++i;  // the option's value
      continue;
    }
    if (args[i].starts_with('-')) continue;
    return std::find(kRemoteCommands.begin(), kRemoteCommands.end(), args[i]) !=
           kRemoteCommands.end();
  }
  return false;
}

std::vector<std::string> OverrideEnvironment(const std::vector<ConfigOverride>& overrides) {
  std::vector<std::string> env;
  env.reserve(overrides.size() * 2 + 1);
  env.push_back(fmt::format("GIT_CONFIG_COUNT={}", overrides.size()));
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    env.push_back(fmt::format("GIT_CONFIG_KEY_{}={}", i, overrides[i].key));
    env.push_back(fmt::format("GIT_CONFIG_VALUE_{}={}", i, overrides[i].value));
  }
  return env;
}

std::vector<std::string> QuietEnvironment() {
  // The environment variables come before any configuration, so pager.<command>, core.pager,
  // core.editor and sequence.editor from the project are never read.
  return {"GIT_PAGER=cat", "GIT_EDITOR=:", "GIT_SEQUENCE_EDITOR=:"};
}

}  // namespace tavelund::git
