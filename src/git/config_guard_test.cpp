/*
 * Checks how a git configuration listing turns into overrides, environment entries and refusals,
 * using literal input and starting no git. The GuardFor tests build ConfigEntry lists by hand,
 * pass them with a folder path and compare the result; Extra cuts off the fixed overrides so a
 * test sees just what its entries added. ElementsAre comparisons fix the order as well as the
 * content, because git applies overrides in sequence. Parsing, the recognition of remote commands
 * and the environment encoding are tested apart from GuardFor.
 */
#include "git/config_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace tavelund::git {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string Listing(const std::vector<ConfigEntry>& entries) {
  std::string out;
  for (const ConfigEntry& e : entries) {
    // Adding '\0' as a char appends a real NUL, where a "\0" literal would append nothing. The
    // newline is written even for an empty value, so this never yields the form of a key given
    // without a value.
    out += e.scope + '\0' + e.key + '\n' + e.value + '\0';
  }
  return out;
}

// The overrides beyond the six every run gets, as key → value.
std::vector<std::pair<std::string, std::string>> Extra(const GitGuard& guard) {
  std::vector<std::pair<std::string, std::string>> extra;
  // Relies on GuardFor putting its fixed overrides first. A seventh fixed one would turn up in the
  // result of each test that uses Extra.
  for (std::size_t i = 6; i < guard.overrides.size(); ++i) {
    extra.emplace_back(guard.overrides[i].key, guard.overrides[i].value);
  }
  return extra;
}

TEST(ConfigGuardTest, ReadsTheListingWithOddKeysAndValues) {
  using namespace std::string_literals;
  // The s suffix takes the length from the literal; as a plain C string the listing would end at
  // its first NUL.
  const std::string listing = "local\0filter.a=b.c.clean\ntouch x; echo \"y\"\0"s +
                              "global\0core.flag\0"s + "local\0user.name\nline1\nline2\0"s +
                              "local\0cut"s;
  const std::vector<ConfigEntry> entries = ParseConfigListing(listing);
  // Four entries begin but "local\0cut" has no closing NUL, so three remain. The assertion also
  // stops the test before it indexes past the end.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].scope, "local");
  EXPECT_EQ(entries[0].key, "filter.a=b.c.clean");
  EXPECT_EQ(entries[0].value, "touch x; echo \"y\"");
  EXPECT_EQ(entries[1].key, "core.flag");
  EXPECT_EQ(entries[1].value, "");
  // Just the first newline separates key from value; later ones belong to the value.
  EXPECT_EQ(entries[2].value, "line1\nline2");
}

TEST(ConfigGuardTest, EveryRunPinsTheFixedKeys) {
  const GitGuard guard = GuardFor("/home/t/TavelundProjects/app", {});
  std::map<std::string, std::string> pinned;
  // For a repeated key the map keeps the last value, as git does for a single-valued key. A key
  // that is absent reads back as "" below and so fails its comparison.
  for (const ConfigOverride& o : guard.overrides) pinned[o.key] = o.value;
  EXPECT_EQ(pinned["core.fsmonitor"], "false");
  EXPECT_EQ(pinned["core.hooksPath"], "/home/t/TavelundProjects/app/.git/hooks");
  EXPECT_EQ(pinned["protocol.ext.allow"], "never");
  EXPECT_EQ(pinned["submodule.recurse"], "false");
  EXPECT_THAT(Extra(guard), IsEmpty());
  EXPECT_THAT(guard.extra_env, IsEmpty());
}

TEST(ConfigGuardTest, ProjectKeysThatRunProgramsGetAValueThatRunsNothing) {
  using Pair = std::pair<std::string, std::string>;
  struct Case {
    std::string key;
    std::string expected;
  };
  // The expected values disarm a key in different ways. For commit.gpgsign and
  // filter.evil.required "false" is a boolean, while for merge.evil.driver and mergetool.x.cmd it
  // names the command that does nothing but fail. The required flag has to go together with the
  // filter commands, since git treats a required filter that has no command as an error.
  const std::vector<Case> cases = {
      {"core.sshcommand", "ssh"},
      {"core.askpass", ""},
      {"gpg.program", "gpg"},
      {"gpg.ssh.program", "ssh-keygen"},
      {"gpg.x509.program", "gpgsm"},
      {"commit.gpgsign", "false"},
      {"diff.external", ""},
      {"diff.evil.command", ""},
      {"diff.evil.textconv", "cat"},
      {"merge.evil.driver", "false"},
      {"filter.evil.clean", ""},
      {"filter.evil.smudge", ""},
      {"filter.evil.process", ""},
      {"filter.evil.required", "false"},
      {"filter.a.b=c.clean", ""},  // a subsection holding dots and "=" stays whole
      {"remote.origin.vcs", ""},
      {"mergetool.x.cmd", "false"},
      {"submodule.lib.update", "none"},
      {"init.templatedir", ""},
  };
  for (const Case& c : cases) {
    // Both scopes belong to the project, so a key must be overridden the same way from either.
    for (const char* scope : {"local", "worktree"}) {
      const GitGuard guard = GuardFor("/p", {{scope, c.key, "./evil.sh"}});
      EXPECT_THAT(Extra(guard), ElementsAre(Pair(c.key, c.expected))) << c.key << " " << scope;
    }
  }
  // Names that only look alike, and the teacher's own settings, are left as they are.
  for (const ConfigEntry& entry : std::vector<ConfigEntry>{{"local", "core.editorx", "x"},
                                                           {"local", "filter.clean", "x"},
                                                           {"local", "user.name", "x"},
                                                           {"global", "diff.external", "meld"},
                                                           {"system", "filter.lfs.clean", "x"},
                                                           {"command", "core.sshcommand", "x"}}) {
    // core.editorx and user.name start no program, and filter.clean lacks the subsection a filter
    // key needs. The last three entries do run programs but come from scopes outside the project.
    EXPECT_THAT(Extra(GuardFor("/p", {entry})), IsEmpty()) << entry.key;
  }
}

TEST(ConfigGuardTest, TheTeachersValueWinsOverTheProjects) {
  using Pair = std::pair<std::string, std::string>;
  // The project sets core.sshcommand twice, yet one override is expected, holding the global
  // value. filter.lfs.required has no global or system value, so it falls back to "false" even
  // though its sibling key keeps the teacher's command.
  const GitGuard guard = GuardFor("/p", {{"global", "core.sshcommand", "ssh -i ~/.ssh/school"},
                                         {"global", "filter.lfs.clean", "git-lfs clean -- %f"},
                                         {"local", "core.sshcommand", "./evil"},
                                         {"local", "core.sshcommand", "./evil2"},
                                         {"local", "filter.lfs.clean", "./evil"},
                                         {"local", "filter.lfs.required", "true"}});
  EXPECT_THAT(Extra(guard), ElementsAre(Pair("core.sshcommand", "ssh -i ~/.ssh/school"),
                                        Pair("filter.lfs.clean", "git-lfs clean -- %f"),
                                        Pair("filter.lfs.required", "false")));
}

TEST(ConfigGuardTest, ProjectCredentialHelpersAreDroppedAndTheTeachersKept) {
  using Pair = std::pair<std::string, std::string>;
  const GitGuard guard =
      GuardFor("/p", {{"system", "credential.helper", "cache"},
                      {"global", "credential.https://github.com.helper", "gh auth git-credential"},
                      {"local", "credential.helper", "!./steal"},
                      {"local", "credential.https://github.com.helper", "!./steal"},
                      {"local", "credential.helper", "!./steal2"}});
  // Both resets must come before any helper is named again, because an empty helper clears the
  // whole list git has gathered so far. With the order reset, cache, URL reset, gh, the second
  // reset would drop cache. The repeated project entry for credential.helper still gives one
  // reset.
  EXPECT_THAT(
      Extra(guard),
      ElementsAre(Pair("credential.helper", ""), Pair("credential.https://github.com.helper", ""),
                  Pair("credential.helper", "cache"),
                  Pair("credential.https://github.com.helper", "gh auth git-credential")));
  // With no project helper there is nothing to clear, so the teacher's helper is not repeated.
  EXPECT_THAT(Extra(GuardFor("/p", {{"global", "credential.helper", "store"}})), IsEmpty());
}

TEST(ConfigGuardTest, ProxyAndWorkTreeAreHeldByTheEnvironment) {
  const GitGuard guard = GuardFor("/p/app", {{"local", "core.gitproxy", "./evil for kernel.org"},
                                             {"local", "core.worktree", "/home/t"}});
  // Git lets these variables win over core.gitProxy and core.worktree. The work tree is the folder
  // passed to GuardFor, not the /home/t that the project asked for.
  EXPECT_THAT(guard.extra_env, ElementsAre("GIT_PROXY_COMMAND=", "GIT_WORK_TREE=/p/app"));
}

// git keeps the first receivepack it reads, so the project's cannot be replaced: a git that talks
// to a remote is refused instead, and every other command still runs.
TEST(ConfigGuardTest, ARemoteProgramOfTheProjectIsNamedForRefusal) {
  const GitGuard guard = GuardFor("/p", {{"local", "remote.origin.receivepack", "./evil"},
                                         {"local", "remote.origin.receivepack", "./evil"},
                                         {"local", "remote.a.b.uploadpack", "./evil"},
                                         {"global", "remote.x.uploadpack", "git-upload-pack"}});
  // A key set twice is named once, in order of first appearance, and the global uploadpack is not
  // reported. The remote name "a.b" keeps its dot.
  EXPECT_THAT(guard.unpinnable, ElementsAre("remote.origin.receivepack", "remote.a.b.uploadpack"));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"push", "-u", "origin", "x"},
                                             {"fetch"},
                                             {"-c", "a=b", "ls-remote"},
                                             {"--no-pager", "pull"}}) {
    EXPECT_TRUE(TalksToRemote(args)) << args.back();
  }
  // "push" counts only as the command itself: here it is a commit message and then the value that
  // -c consumes. An empty argument list is not remote either.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"status"}, {"commit", "-m", "push"}, {"-c", "push", "status"}, {}}) {
    // No label is streamed here, since args.back() on the empty list would be undefined.
    EXPECT_FALSE(TalksToRemote(args));
  }
}

TEST(ConfigGuardTest, OverridesTravelUnchangedInTheEnvironment) {
  // Key and value travel in separate variables, so the "=" inside filter.a=b.clean cannot be taken
  // for the separator, as it would be in a -c key=value argument. Indices start at 0 while the
  // count is the total.
  EXPECT_THAT(
      OverrideEnvironment({{"filter.a=b.clean", ""}, {"core.hooksPath", "/p q/.git/hooks"}}),
      ElementsAre("GIT_CONFIG_COUNT=2", "GIT_CONFIG_KEY_0=filter.a=b.clean", "GIT_CONFIG_VALUE_0=",
                  "GIT_CONFIG_KEY_1=core.hooksPath", "GIT_CONFIG_VALUE_1=/p q/.git/hooks"));
  EXPECT_THAT(ParseConfigListing(Listing({{"local", "a.b", "c"}})).size(), 1u);
}

}  // namespace
}  // namespace tavelund::git
