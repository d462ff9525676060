// The window program's body: the desktop window hosting the interface, with the tray icon. Only
// tavelund-editor-window links it, so the other modes never load the desktop libraries.
#pragma once

#include "app/app.h"

namespace tavelund::app {

// Opens the window on `app` and blocks until the shell ends. Returns the process exit status:
// 1, with a Korean message on standard error, when the window cannot open (no display).
int RunWindow(App& app);

}  // namespace tavelund::app
