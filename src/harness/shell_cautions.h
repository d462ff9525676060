// Commands the policy cannot judge from their text but can name: code handed to an interpreter,
// git options that choose the programs git starts, package scripts rewritten on the spot,
// endless data. They are not refused, but they are never run without the teacher's approval,
// and the reason says which of these it is.
#pragma once

#include <string>
#include <vector>

#include "harness/shell_expand.h"

namespace tavelund::harness::shell {

enum class Caution {
  kNone,
  kUnknownProgram,   // the program's name is known only when the line runs ($(...), globs)
  kUnknownDeletion,  // something is deleted or moved whose place is known only when it runs
  kDeletesOutside,   // deletes or moves something outside the project folder
  kWritesOutside,    // writes a file outside the project folder
  kInterpreterCode,  // code handed to an interpreter (python3 -c, node -e, node <<'EOF')
  kGitSettings,      // git settings or folders given on the line (git -c, git -C, git config)
  kPackageScripts,   // package.json scripts rewritten (npm pkg set scripts.x=...)
  kEndlessWrite,     // endless data (cat /dev/zero) that can fill the disk
  kFieldSplitting,   // IFS changed, so words split where a reader cannot follow
};

struct Concern {
  Caution caution = Caution::kNone;
  std::string detail;  // what was found, as the teacher can recognise it ("python3 -c")
};

// What a command's own arguments make doubtful, without looking at its neighbours.
Concern ArgumentConcern(const Fields& argv);

// Scripts a command stores for a later command to run: the values of `npm pkg set scripts.x=…`
// and `npm set-script x …`.
std::vector<std::string> StoredScripts(const Fields& argv);

// True for a file that never ends when read (/dev/zero, /dev/urandom).
bool IsEndlessSource(std::string_view path);

}  // namespace tavelund::harness::shell
