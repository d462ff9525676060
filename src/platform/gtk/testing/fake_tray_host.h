// A stand-in for a desktop panel that shows tray icons, for tests on a private session bus: it
// owns org.kde.StatusNotifierWatcher, records the items that register, and reads and clicks
// their menus over com.canonical.dbusmenu as a panel would.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace tavelund::platform::gtk::fakes {

struct TrayItemAddress {
  std::string bus_name;
  std::string object_path;
};

struct TrayMenuItem {
  int id = 0;
  std::string label;
  bool separator = false;
};

class FakeTrayHost {
 public:
  FakeTrayHost();
  // Stops serving and gives up the watcher name.
  ~FakeTrayHost();

  // Starts serving on its own thread (again, after Stop, as a restarted panel that has seen no
  // items yet); returns once the watcher name is owned. Errors: no session bus, or the name is
  // taken.
  core::Error Start();
  void Stop();

  // The first item that registers (waits up to `timeout`).
  core::Result<TrayItemAddress> WaitForItem(std::chrono::milliseconds timeout);
  // The item's top-level menu, in order.
  core::Result<std::vector<TrayMenuItem>> Menu(const TrayItemAddress& item);
  // Clicks the menu entry with `id`.
  core::Error Click(const TrayItemAddress& item, int id);
  // The item's Status property ("Active", "Passive", ...); an error once the item is gone.
  core::Result<std::string> Status(const TrayItemAddress& item);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavelund::platform::gtk::fakes
