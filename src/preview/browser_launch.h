// Opening a preview in a browser: Chrome (or Chromium) when one is on PATH, else the desktop's
// default browser through xdg-open. Programs are started with an argument vector, never a shell,
// and not waited for.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "preview/server_table.h"

namespace tavelund::preview {

// The first of google-chrome, google-chrome-stable, chromium, chromium-browser found on PATH as
// an executable regular file (its full path), or "" when none is.
std::string FindChromeExecutable();

// How browsers are found and started; tests pass their own so that no real browser opens.
struct BrowserStarter {
  std::function<std::string()> find_chrome = FindChromeExecutable;
  // Starts `program` with `url` as its only argument, without waiting.
  std::function<core::Error(const std::string& program, const std::string& url)> start;
};

// Starts programs with core::StartProcess.
BrowserStarter SystemBrowserStarter();

// Opens `url`: in Chrome when found and it starts (true), else with xdg-open (false). Errors:
// "유효한 URL이 지정되지 않았습니다" for an empty URL (or one that is not http(s): xdg-open
// would also open files and run desktop entries); "브라우저 열기 실패: <cause>" when xdg-open
// cannot be started either.
core::Result<bool> LaunchInBrowser(std::string_view url, const BrowserStarter& starter);

struct PreviewOpened {
  std::string url;
  bool chrome = false;  // opened in Chrome
};

// GetOrStartServer(root) (its error alone), then LaunchInBrowser(url): the URL and the Chrome
// flag, with the launch's error beside them (the server and its table entry stay).
core::Partial<PreviewOpened> ServeAndOpen(ServerTable& table, const std::string& root,
                                          const BrowserStarter& starter);

}  // namespace tavelund::preview
