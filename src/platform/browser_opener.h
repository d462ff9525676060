// Opening a web address in the teacher's own browser, and the one process-wide opener that
// sign-in and device linking use.
#pragma once

#include <functional>
#include <string_view>

#include "core/error.h"

namespace tavelund::platform {

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;
  // Hands `url` to the system browser. Success once the hand-over has started; an error when the
  // address is not an http(s) address (nothing is started then) or the browser cannot be started.
  virtual core::Error Open(std::string_view url) = 0;
};

using BrowserOpenFunc = std::function<core::Error(std::string_view url)>;

// Installs the process-wide opener (at start-up, before sign-in can run).
void SetBrowserOpener(BrowserOpenFunc open);

// Opens `url` with the process-wide opener. Before one is installed this does nothing and
// reports success.
core::Error OpenBrowser(std::string_view url);

}  // namespace tavelund::platform
