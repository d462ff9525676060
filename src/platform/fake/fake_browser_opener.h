// A browser opener that remembers the addresses instead of starting a browser.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/browser_opener.h"

namespace tavelund::platform::fake {

class FakeBrowserOpener : public BrowserOpener {
 public:
  core::Error Open(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(url);
    return {};
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace tavelund::platform::fake
