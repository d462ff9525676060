// Reads a command line into its syntax tree the way /bin/sh does, accepting bash's extra forms
// too ($'...', <(...), <<<, &>, |&, `function f`) so that scripts handed to bash are read as
// bash reads them. Words are read by the word reader (shell_words.h).
#pragma once

#include <string_view>

#include "harness/shell_syntax.h"

namespace tavelund::harness::shell {

struct ParseOutcome {
  Script script;
  // False when a line could not be read. The shell stops at that line, but the lines after it
  // are read anyway, so that a reader stricter than the shell cannot hide them.
  bool complete = true;
  bool too_deep = false;  // nesting passed kMaxNesting
};

// Never fails: text the shell would refuse ends with `complete` false. A NUL byte ends the text
// the shell receives, so callers decide what to do with one before calling.
ParseOutcome Parse(std::string_view text, int nesting = 0);

}  // namespace tavelund::harness::shell
