// `--serve --open`: hands the address to the system browser without putting the launch token on
// a command line, where every local user could read it (/proc/PID/cmdline of xdg-open and of the
// browser). The browser gets a private redirect page instead, as Jupyter does.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace tavelund::app::serve {

// Writes a page that forwards to `url` into a new private folder (mode 0700) under
// $XDG_RUNTIME_DIR, else the system temporary folder; the page itself is mode 0600.
// Returns the page's path; the caller removes its folder when done.
core::Result<std::filesystem::path> WriteRedirectPage(const std::string& url);

// Starts `xdg-open TARGET` (an argument vector, no shell) and reaps it in the background.
core::Error OpenWithXdgOpen(const std::string& target);

}  // namespace tavelund::app::serve
