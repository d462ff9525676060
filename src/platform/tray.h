// The notification-area icon with its small menu: the way back to a hidden window and the way to
// quit.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/error.h"

namespace tavelund::platform {

enum class TrayCommand { kOpenEditor = 1, kHideEditor = 2, kQuit = 3 };

struct TrayMenuEntry {
  int id;  // 0 for a separator
  std::string_view label;
};

// The menu, top to bottom.
inline constexpr std::array<TrayMenuEntry, 4> kTrayMenu = {{
    {static_cast<int>(TrayCommand::kOpenEditor), "에디터 열기"},
    {static_cast<int>(TrayCommand::kHideEditor), "에디터 숨기기"},
    {0, ""},
    {static_cast<int>(TrayCommand::kQuit), "종료"},
}};

inline constexpr std::string_view kTrayTooltip = "타벨룬드 에디터 (테스트)";

class Tray {
 public:
  virtual ~Tray() = default;

  // Shows the icon (the PNG at `icon_png`; a blank icon when the path is empty) with the menu and
  // blocks the calling thread until Shutdown. A click on the icon and the menu's entries arrive at
  // `on_command` on the UI thread. Returns at once when Shutdown came first. Returns an error
  // when the icon could not be set up at all (nothing is shown then).
  virtual core::Error Run(const std::filesystem::path& icon_png,
                          std::function<void(TrayCommand)> on_command) = 0;

  // Removes the icon and lets Run return; nothing waits for that. Safe from any thread.
  virtual void Shutdown() = 0;

  // Whether the desktop has a panel that shows tray icons right now. Without one the icon can
  // never be clicked.
  virtual bool HostPresent() = 0;
};

}  // namespace tavelund::platform
