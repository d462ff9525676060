/*
 * Picks a browser for a preview URL and starts it. ServeAndOpen first gets the URL from the server
 * table, then LaunchInBrowser tries the path that the starter's find_chrome returns and falls back
 * to xdg-open. Finding and starting both go through the BrowserStarter argument, so the same flow
 * runs with real processes or with substitutes.
 */
#include "preview/browser_launch.h"

#include <array>

#include "core/subprocess.h"
#include "platform/navigation_policy.h"

namespace tavelund::preview {

std::string FindChromeExecutable() {
  static constexpr std::array<std::string_view, 4> kCandidates{
      "google-chrome", "google-chrome-stable", "chromium", "chromium-browser"};
  for (const std::string_view name : kCandidates) {
    if (core::Result<std::string> path = core::LookPath(name)) return *path;
  }
  return {};
}

BrowserStarter SystemBrowserStarter() {
  // Only start is set here; find_chrome keeps its default member initializer,
  // FindChromeExecutable.
  return {.start = [](const std::string& program, const std::string& url) -> core::Error {
    core::Result<pid_t> started = core::StartProcess({.program = program, .args = {url}});
    if (!started) return started.error();
    return {};
  }};
}

core::Result<bool> LaunchInBrowser(std::string_view url, const BrowserStarter& starter) {
  if (url.empty() || !platform::IsWebUrl(url)) {
    return core::Error::New("유효한 URL이 지정되지 않았습니다");
  }
  const std::string target(url);
  if (const std::string chrome = starter.find_chrome(); !chrome.empty()) {
    // An error converts to true, so a failed Chrome start drops through to xdg-open and its error
    // is discarded.
    if (!starter.start(chrome, target)) return true;
  }
  if (core::Error error = starter.start("xdg-open", target)) {
    return core::Errorf("브라우저 열기 실패: {}", error);
  }
  return false;
}

core::Partial<PreviewOpened> ServeAndOpen(ServerTable& table, const std::string& root,
                                          const BrowserStarter& starter) {
  core::Result<std::string> url = table.GetOrStartServer(root);
  if (!url) return url.error();
  PreviewOpened opened{.url = *url};
  core::Result<bool> chrome = LaunchInBrowser(opened.url, starter);
  if (!chrome) return {std::move(opened), chrome.error()};
  opened.chrome = *chrome;
  return opened;
}

}  // namespace tavelund::preview
