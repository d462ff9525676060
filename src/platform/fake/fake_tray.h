// A tray that runs until shut down and lets a test pick menu entries.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/tray.h"

namespace tavelund::platform::fake {

// Run records its arguments, then parks the calling thread until Shutdown, while a test on another
// thread waits in WaitForRun and picks entries with Choose. Both waits share one condition
// variable, hence notify_all. The shutdown flag is never reset, so a Run after Shutdown returns
// without blocking.
class FakeTray : public Tray {
 public:
  core::Error Run(const std::filesystem::path& icon_png,
                  std::function<void(TrayCommand)> on_command) override {
    std::unique_lock lock(mutex_);
    ++run_calls_;
    icon_png_ = icon_png;
    on_command_ = std::move(on_command);
    changed_.notify_all();
    // Checked after the call is counted and announced, so WaitForRun also returns for a run that
    // fails.
    if (run_error_) return run_error_;
    changed_.wait(lock, [&] { return shut_down_; });
    return {};
  }
  void Shutdown() override {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    changed_.notify_all();
  }
  bool HostPresent() override { return host_present; }

  // Blocks until Run has been entered `count` times.
  void WaitForRun(int count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return run_calls_ >= count; });
  }
  // Picks a menu entry as the teacher would.
  void Choose(TrayCommand command) {
    std::function<void(TrayCommand)> on_command;
    {
      std::lock_guard lock(mutex_);
      // Copied so the handler runs without the mutex; a handler that calls Shutdown would
      // otherwise deadlock on it.
      on_command = on_command_;
    }
    // Before Run has stored a handler, the choice is dropped.
    if (on_command) on_command(command);
  }
  void FailRunWith(core::Error error) { run_error_ = std::move(error); }

  bool shut_down() {
    std::lock_guard lock(mutex_);
    return shut_down_;
  }
  int run_calls() {
    std::lock_guard lock(mutex_);
    return run_calls_;
  }
  std::filesystem::path icon_png() {
    std::lock_guard lock(mutex_);
    return icon_png_;
  }

  // Atomic because HostPresent reads it without the mutex.
  std::atomic<bool> host_present{true};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void(TrayCommand)> on_command_;
  std::filesystem::path icon_png_;
  core::Error run_error_;
  int run_calls_ = 0;
  bool shut_down_ = false;
};

}  // namespace tavelund::platform::fake
