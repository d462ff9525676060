// A configurable module for tests of the kernel and of code that dispatches through it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "kernel/module.h"

namespace tavelund::kernel::fakes {

// Tests set its behaviour with OnInvoke and FailInit and read back init_calls and last_operation.
// Without those settings Init succeeds and Invoke answers {"ok":true}. Invoke accepts whatever
// operation name it is given; checking it against the manifest is left to the registry.
class FakeModule : public Module {
 public:
  using Handler = std::function<core::Partial<std::string>(std::string_view payload)>;

  explicit FakeModule(ModuleManifest manifest) : manifest_(std::move(manifest)) {}

  // A manifest that passes validation, declaring `operations`.
  static ModuleManifest ValidManifest(std::string id, std::vector<std::string> operations = {}) {
    // The id is taken as given, so "X" still produces a manifest that Register refuses.
    // Capabilities is set but empty, so a gated operation that needs one is denied until the test
    // adds it.
    ModuleManifest m;
    m.ID = std::move(id);
    m.DisplayName = "테스트 모듈";
    m.Category = "test";
    m.Capabilities = std::vector<std::string>{};
    m.Operations = std::move(operations);
    m.MinLauncherVersion = "0.1.0";
    m.States = {"ready"};
    return m;
  }

  // One handler serves all operations, as it is given only the payload. An empty handler brings
  // back the default answer, and whatever a handler captures by reference must outlive the calls.
  void OnInvoke(Handler handler) { handler_ = std::move(handler); }
  // The failure stays set: later Init calls return it too, and they are still counted.
  void FailInit(std::string message) { init_error_ = core::Error::New(std::move(message)); }
  int init_calls() const { return init_calls_; }

  core::Error Init(const core::Context&) override {
    ++init_calls_;
    return init_error_;
  }
  core::Partial<std::string> Invoke(const core::Context&, std::string_view operation,
                                    std::string_view payload) override {
    // Copied into a string and stored before the handler runs, so the name is kept after the
    // caller's view is gone and is already up to date inside the handler.
    last_operation_ = std::string(operation);
    if (handler_) return handler_(payload);
    return {R"({"ok":true})", {}};
  }
  // Returns a copy, so Register can move the ID out of it without emptying this module's own
  // manifest.
  ModuleManifest Manifest() const override { return manifest_; }
  const std::string& last_operation() const { return last_operation_; }

 private:
  ModuleManifest manifest_;
  Handler handler_;
  core::Error init_error_;
  int init_calls_ = 0;
  std::string last_operation_;
};

// A module that also gates its operations on declared capabilities.
class GatedFakeModule : public FakeModule, public CapabilityGate {
 public:
  GatedFakeModule(ModuleManifest manifest, std::map<std::string, std::string> required)
      : FakeModule(std::move(manifest)), required_(std::move(required)) {}
  std::string RequiredCapability(std::string_view operation) const override {
    // This map uses the default comparison, so the lookup needs a std::string made from the view.
    // A name without an entry gives "", which the registry reads as no capability needed.
    auto it = required_.find(std::string(operation));
    return it == required_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> required_;
};

}  // namespace tavelund::kernel::fakes
