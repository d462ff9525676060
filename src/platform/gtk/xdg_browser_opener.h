// Opens web addresses in the desktop's default browser through xdg-open.
#pragma once

#include "platform/browser_opener.h"

namespace tavelund::platform::gtk {

class XdgBrowserOpener final : public BrowserOpener {
 public:
  // Starts `xdg-open URL` (an argument vector, no shell) without waiting for it. Errors: `url` is
  // not an http(s) address, or xdg-open cannot be started.
  core::Error Open(std::string_view url) override;
};

}  // namespace tavelund::platform::gtk
