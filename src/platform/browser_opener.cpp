#include "platform/browser_opener.h"

#include <mutex>
#include <shared_mutex>

namespace tavelund::platform {

namespace {
// The process-wide slot: written once at start-up, read on every sign-in.
std::shared_mutex g_opener_mutex;
BrowserOpenFunc g_opener;
}  // namespace

void SetBrowserOpener(BrowserOpenFunc open) {
  std::unique_lock lock(g_opener_mutex);
  g_opener = std::move(open);
}

core::Error OpenBrowser(std::string_view url) {
  BrowserOpenFunc open;
  {
    std::shared_lock lock(g_opener_mutex);
    open = g_opener;
  }
  return open ? open(url) : core::Error();
}

}  // namespace tavelund::platform
