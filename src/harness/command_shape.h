// Whether an allow-listed program, called with these arguments, runs only itself: no code handed
// over on the command line (node -e), no git alias or git setting that names a program, no npm
// subcommand that fetches and runs a package.
#pragma once

#include <string>
#include <vector>

namespace tavelund::harness {

// `argv` is the command as the shell will start it (quotes removed). True when nothing but the
// program itself and the project's own files decide what runs.
bool RunsOnlyItself(const std::vector<std::string>& argv);

}  // namespace tavelund::harness
