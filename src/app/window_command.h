// The window front end: the desktop window hosting the interface, with the tray icon.
#pragma once

#include "app/app.h"

namespace tavelund::app {

// Opens the window and blocks until the shell ends. Returns the process exit status.
int RunWindowCommand(App& app);

}  // namespace tavelund::app
