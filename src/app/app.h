// The bound application object: the whole back-end surface the interface can reach.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_info.h"
#include "core/context.h"
#include "core/result.h"
#include "kernel/manifest.h"
#include "kernel/registry.h"

namespace tavelund::app {

class App {
 public:
  explicit App(kernel::Registry& registry = kernel::DefaultRegistry()) : registry_(registry) {}

  // The same constant record on every call.
  AppInfo GetAppInfo() const { return AppInfo{}; }
  // The registry's listing: by order, then id.
  std::vector<kernel::ModuleManifest> GetModules() const { return registry_.List(); }
  // Forwards to the kernel with the start-up context, or a background context before start-up.
  // Result and error come back unchanged.
  core::Partial<std::string> InvokeModule(std::string_view module_id, std::string_view operation,
                                          std::string_view payload) const;

  // The shell's start-up callback: keeps `ctx` for later calls and initialises every module,
  // logging "모듈 초기화 실패: <id>: <error>" for each failure.
  void Startup(const core::Context& ctx);

  // The context given at start-up, or a background context before it.
  core::Context context() const;

  std::atomic<bool>& tray_running() { return tray_running_; }
  std::atomic<bool>& quitting() { return quitting_; }

 private:
  kernel::Registry& registry_;
  // Written once at start-up while bridge threads may already read it.
  std::atomic<std::shared_ptr<const core::Context>> ctx_;
  std::atomic<bool> tray_running_{false};
  std::atomic<bool> quitting_{false};
};

}  // namespace tavelund::app
