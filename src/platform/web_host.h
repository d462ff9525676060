// The desktop window that hosts the interface, as the application sees it: options to open it
// with, the callbacks it makes, and the few calls the application makes back into it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/context.h"
#include "platform/bridge_protocol.h"

namespace tavelund::platform {

// One file of the packed interface.
struct Asset {
  std::string_view mime_type;
  std::span<const unsigned char> bytes;
};

// The asset at an absolute path ("/index.html"), or nothing when there is none.
using AssetLookup = std::function<std::optional<Asset>(std::string_view path)>;

struct WebHostOptions {
  std::string title;
  int width = 1440;
  int height = 920;
  int min_width = 1024;
  int min_height = 680;
  bool frameless = true;
  bool transparent = true;
  bool light_theme = true;
  // Where the web view keeps its storage and caches.
  std::filesystem::path data_dir;
  AssetLookup assets;
  // Sent with every packed asset.
  std::string content_security_policy;
};

struct WebHostCallbacks {
  // Once, on the UI thread, after the window exists and before the interface can call in.
  std::function<void(const core::Context&)> startup;
  // On the UI thread when the window is asked to close; true keeps the window open.
  std::function<bool(const core::Context&)> before_close;
  // Once, on the UI thread, after the window is gone and before Run returns.
  std::function<void(const core::Context&)> shutdown;
  // The interface's bound calls; runs on worker threads, several at once.
  BridgeHandler bridge;
};

// Calls the application makes into the window. Safe from any thread; they take effect on the UI
// thread.
class WebHost {
 public:
  virtual ~WebHost() = default;

  // Shows the window and restores it when minimised.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Asks to close the window for good: before-close is still asked, and when it lets the close
  // proceed the shell shuts down and Run returns.
  virtual void Quit() = 0;
};

}  // namespace tavelund::platform
