// `--serve --open`: hands the address to the system browser without putting the launch token on
// a command line, where every local user could read it (/proc/PID/cmdline of xdg-open and of the
// browser). The browser gets a private redirect page instead, as Jupyter does.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/result.h"

namespace tavelund::app::serve {

// Writes a page that forwards to `url` into a new private folder (mode 0700) under
// $XDG_RUNTIME_DIR, else the system temporary folder; the page itself is mode 0600.
// Returns the page's path; the caller removes its folder when done.
core::Result<std::filesystem::path> WriteRedirectPage(const std::string& url);

// Starts `xdg-open TARGET` (an argument vector, no shell) and reaps it in the background.
// Errors: ErrNoBrowserHere when xdg-open cannot be started.
core::Error OpenWithXdgOpen(const std::string& target);

// Nothing here can show a web page to the teacher.
inline const core::Error ErrNoBrowserHere = core::Error::Sentinel("ErrNoBrowserHere", 
    "이 컴퓨터에서는 웹 브라우저를 열 수 없습니다(화면이 없거나 xdg-open이 없습니다). 화면이 있는 "
    "컴퓨터에서 편집기 창으로 다시 시도해 주세요");

// Whether xdg-open could show a page: it must be on PATH, and there must be a display
// (DISPLAY or WAYLAND_DISPLAY) or a BROWSER command of the teacher's. `env` reads a variable
// ("" when unset). Gives ErrNoBrowserHere otherwise, so a caller can fail at once rather than
// wait for a sign-in that no browser will ever show.
using EnvLookup = std::function<std::string(const char* name)>;
core::Error CheckBrowserReachable(const EnvLookup& env);

}  // namespace tavelund::app::serve
