// How one command hands work to others, so that the inspector can look at those too: the
// programs a globbed name may stand for, the commands xargs and find -exec build, the folder cd
// moves to, and the code a command stores for a later one (aliases, traps, git settings, npm
// scripts).
#pragma once

#include <string>
#include <vector>

#include "harness/shell_programs.h"
#include "harness/shell_targets.h"

namespace tavelund::harness::shell {

// For a program name holding a glob ("/usr/bin/r[m]"), the command with each program the policy
// judges that the glob matches; empty when the name holds no glob.
std::vector<Fields> GlobbedCommands(const Fields& argv);

// The commands xargs (`xargs`, unwrapped into `inner`) runs for each known text on its standard
// input; with none known, one command with an unknown argument.
std::vector<Fields> XargsCommands(const Fields& xargs, const Unwrapped& inner,
                                  const std::vector<std::string>& texts);

// The commands of find's -exec/-execdir/-ok with "{}" standing for each start point (the first
// thing find finds is the start point itself).
std::vector<Fields> FindExecCommands(const Fields& find);

// The folders a line may be in after `cd`/`pushd`: the old ones (a cd can fail) and the new
// ones; "" for one that cannot be known. Bounded in number.
Folders FoldersAfterCd(const Fields& cd, const Folders& folders, const std::string& home);

// Shell code a command keeps for the shell or git to run later: alias values, trap actions,
// git settings that name programs (git -c, git config), npm scripts being set.
std::vector<std::string> CodeKeptForLater(const Fields& argv);

}  // namespace tavelund::harness::shell
