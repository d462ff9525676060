// Window mode as the command-line program starts it: the window lives in a program of its own,
// tavelund-editor-window, so that only window mode pays for loading GTK and WebKitGTK.
#pragma once

#include <filesystem>
#include <ostream>
#include <string_view>

namespace tavelund::app {

// The window program (settings::kWindowProgramName: the development flavour has its own) in the
// folder of `executable`, the running program's own file as
// /proc/self/exe names it (" (deleted)" after it was replaced on disk makes no difference).
std::filesystem::path WindowProgramBeside(const std::filesystem::path& executable);

// Replaces this process with the window program beside the running executable, found through
// /proc/self/exe and never through PATH, with no arguments and the same environment. Returns
// only when that fails: exit status 1, after a Korean message on `err` naming the program.
int RunWindowCommand(std::ostream& err);

}  // namespace tavelund::app
