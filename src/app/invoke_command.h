// The command-line front end `invoke MODULE OPERATION [PAYLOAD]`: one InvokeModule call.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "app/app.h"

namespace tavelund::app {

// Runs the call with `args` = MODULE OPERATION [PAYLOAD] (PAYLOAD defaults to "{}"). A result is
// written to `out` with a newline, an error's message to `err`; returns the exit status: 0 on
// success, 1 on an error (also when a result came with it), 2 for a wrong argument count.
int RunInvokeCommand(const App& app, std::span<const std::string> args, std::ostream& out,
                     std::ostream& err);

// Installs the process-wide browser opener of invoke mode (before App::Startup): xdg-open, and
// an immediate ErrNoBrowserHere where no browser can be shown, so a sign-in or device link
// fails at once instead of waiting its three minutes for a page nobody sees.
void InstallInvokeBrowserOpener();

}  // namespace tavelund::app
