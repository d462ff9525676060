// The command-line front end `pack PROJECT_DIR OUT.zip`: the deploy archive, written to a file.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tavelund::app {

// Packs the project as a deploy would and writes the archive to OUT.zip through a temporary
// file and a rename, so a failure never leaves a partial archive behind. Returns 0 on success,
// 1 on failure (its message on `err`), 2 for a wrong argument count.
int RunPackCommand(std::span<const std::string> args, std::ostream& err);

}  // namespace tavelund::app
