// Whether a line is one simple command that runs nothing else, the only shape an allow-listed
// program is trusted in.
#pragma once

#include "harness/shell_commands.h"
#include "harness/shell_expand.h"

namespace tavelund::harness::shell {

// True when `parsed` is complete and is one simple command: no list, pipe, background job,
// negation, assignment, bash-only form, expansion or substitution, and no redirection leaving
// the working folder. Sets `argv` to that command's words.
bool OneSimpleCommand(const ParseOutcome& parsed, Fields& argv);

}  // namespace tavelund::harness::shell
