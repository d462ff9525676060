// Handing the editor over to its new version: which arguments the new program gets, starting it
// once this process has ended, and ending this process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tavelund::update {

// The arguments the editor is started again with, from this process's program and arguments
// (argv[0] first): none for the window program; the same ones for the window and serve modes of
// the command-line program; none at all (no restart) for a one-shot command such as invoke,
// check or pack, which has done its work, and for any other program.
std::optional<std::vector<std::string>> RestartArguments(const std::string& own_program,
                                                         const std::vector<std::string>& args);

// Starts `program` with `args` (an argument vector, no shell) once this process has ended, so the
// new editor never meets the old one (a port, a tray icon). The waiting child leaves this session
// at once, keeps no descriptor but the standard ones, and execs the program when this process is
// gone (or after a minute). Only the fork can fail.
core::Error StartAfterExit(const std::string& program, const std::vector<std::string>& args);

// Ends this process with status 0 after 1.5 seconds (standard streams flushed).
void ExitSoon();

}  // namespace tavelund::update
