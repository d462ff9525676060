// A window that only records what the application asked of it.
#pragma once

#include <atomic>

#include "platform/web_host.h"

namespace tavelund::platform::fake {

class FakeWebHost : public WebHost {
 public:
  void Show() override {
    ++show_calls;
    visible = true;
  }
  void Hide() override {
    ++hide_calls;
    visible = false;
  }
  void Quit() override { ++quit_calls; }

  std::atomic<int> show_calls{0};
  std::atomic<int> hide_calls{0};
  std::atomic<int> quit_calls{0};
  std::atomic<bool> visible{true};
};

}  // namespace tavelund::platform::fake
