// What echo and printf print, as far as their arguments tell, so that text piped or substituted
// into a shell is read like any other command line.
#pragma once

#include <string>
#include <vector>

#include "harness/shell_expand.h"

namespace tavelund::harness::shell {

// The texts echo or printf prints for `argv` (echo: as written and with its escapes decoded,
// since shells differ); empty when the command is neither.
std::vector<std::string> PrintedText(const Fields& argv);

}  // namespace tavelund::harness::shell
