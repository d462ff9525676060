/*
 * Holds the modules in a map guarded by a shared mutex and passes calls on to them. Register
 * validates a manifest and adds the module under its ID; List, InitAll and Find read the map under
 * a shared lock. Invoke goes through its refusals in a fixed order, then calls the module that
 * Find returned. InitAll and Invoke call the module through shared_ptr copies once the lock is
 * released, so a module's Init and Invoke can use the registry again.
 */
#include "kernel/registry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/strings.h"
#include "core/unicode_case.h"
#include "kernel/errors.h"

namespace tavelund::kernel {

using core::Errorf;
using core::Quote;

namespace {

// Words that mark an operation as an escape hatch out of the sandbox, whatever module declares it.
constexpr std::array<std::string_view, 14> kForbiddenWords = {
    "exec",      "shell",          "spawn",  "system",    "cmd",
    "run_command", "runcommand",   "arbitrary_file", "raw_fs", "traversal",
    "delete_root", "arbitrary_url", "raw_browser", "open_url"};

// Whole-string, case-sensitive match, unlike core::Contains, which looks for a part of the text.
bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// Matches inside longer names: "openSystemTerminal" becomes "opensystemterminal" and hits
// "system", while "openUrl" becomes "openurl" and misses "open_url". The result views a string
// literal, not the local lower-case copy, so it stays valid after the return.
std::string_view FindForbiddenWord(std::string_view operation) {
  const std::string lower = core::ToLowerUnicode(operation);
  for (std::string_view word : kForbiddenWords) {
    if (core::Contains(lower, word)) return word;
  }
  return {};
}

core::Error ModuleRegistry::Register(std::shared_ptr<Module> module) {
  if (!module) return ErrNilModule;
  ModuleManifest manifest = module->Manifest();
  if (core::Error err = ValidateManifest(manifest)) {
    return Errorf("invalid module manifest: {}", err);
  }
  // Taken after validation, so the module's Manifest() runs unlocked. The duplicate check and the
  // insertion share one exclusive lock, so two threads cannot both add the same ID.
  std::unique_lock lock(mutex_);
  if (modules_.contains(manifest.ID)) return Errorf("{} {}", ErrDuplicateModule, Quote(manifest.ID));
  modules_.emplace(std::move(manifest.ID), std::move(module));
  return {};
}

std::vector<ModuleManifest> ModuleRegistry::List() const {
  std::vector<ModuleManifest> manifests;
  {
    std::shared_lock lock(mutex_);
    manifests.reserve(modules_.size());
    // Manifest() runs under the shared lock here, so an implementation must not call Register:
    // that needs the exclusive lock while this one is still held.
    for (const auto& [id, module] : modules_) manifests.push_back(module->Manifest());
  }
  std::sort(manifests.begin(), manifests.end(), [](const ModuleManifest& a, const ModuleManifest& b) {
    return a.Order != b.Order ? a.Order < b.Order : a.ID < b.ID;
  });
  return manifests;
}

std::vector<core::Error> ModuleRegistry::InitAll(const core::Context& ctx) const {
  std::vector<std::pair<std::string, std::shared_ptr<Module>>> to_init;
  {
    std::shared_lock lock(mutex_);
    // The copied list fixes who takes part: a module registered by some Init is not initialised in
    // this pass.
    for (const auto& [id, module] : modules_) to_init.emplace_back(module->Manifest().ID, module);
  }
  // The map is ordered by the ID stored at registration; this orders by the ID the manifest gives
  // now, which is also the prefix of the failure text.
  std::sort(to_init.begin(), to_init.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<core::Error> failures;
  for (const auto& [id, module] : to_init) {
    if (core::Error err = module->Init(ctx)) failures.push_back(Errorf("{}: {}", id, err));
  }
  return failures;
}

std::shared_ptr<Module> ModuleRegistry::Find(std::string_view module_id) const {
  std::shared_lock lock(mutex_);
  auto it = modules_.find(module_id);
  // Returns a copy of the pointer, which keeps the module alive after the lock is released.
  return it == modules_.end() ? nullptr : it->second;
}

core::Partial<std::string> ModuleRegistry::Invoke(const core::Context& ctx, std::string_view module_id,
                                            std::string_view operation,
                                            std::string_view payload) const {
  module_id = core::TrimSpace(module_id);
  operation = core::TrimSpace(operation);
  if (module_id.empty()) return {{}, Errorf("{}: 모듈 ID가 비어 있습니다", ErrUnknownModule)};
  if (operation.empty()) {
    return {{}, Errorf("{}: 요청 동작(operation) 이름이 비어 있습니다", ErrUndeclaredOperation)};
  }
  if (!FindForbiddenWord(operation).empty()) {
    return {{}, Errorf("{}: {} 동작은 런처 샌드박스 보안 정책에 의해 엄격히 금지됩니다",
                       ErrForbiddenOperation, Quote(operation))};
  }
  // The lock is released here: the module runs without it, so it may call other modules.
  const std::shared_ptr<Module> module = Find(module_id);
  if (!module) {
    return {{}, Errorf("{}: {} 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요",
                       ErrUnknownModule, Quote(module_id))};
  }
  // One copy of the manifest serves both checks below, so operations and capabilities come from
  // the same answer.
  const ModuleManifest manifest = module->Manifest();
  if (!Contains(manifest.Operations, operation)) {
    return {{}, Errorf("{}: {} 모듈에 {} 동작이 선언되어 있지 않습니다. 매니페스트를 확인해 주세요",
                       ErrUndeclaredOperation, Quote(module_id), Quote(operation))};
  }
  // A module that does not also derive from CapabilityGate skips this check.
  if (const auto* gate = dynamic_cast<const CapabilityGate*>(module.get())) {
    const std::string capability = gate->RequiredCapability(operation);
    // An unset capability list counts as declaring none. An empty capability means the operation
    // needs none, and it passes whatever the list holds.
    const bool declared = manifest.Capabilities && Contains(*manifest.Capabilities, capability);
    if (!capability.empty() && !declared) {
      return {{}, Errorf("{}: {} 동작 실행에 필요한 {} 권한이 {} 모듈 매니페스트에 선언되어 있지 않습니다",
                         ErrCapabilityDenied, Quote(operation), Quote(capability), Quote(module_id))};
    }
  }
  return module->Invoke(ctx, operation, payload);
}

ModuleRegistry& DefaultRegistry() {
  static ModuleRegistry registry;
  return registry;
}

void MustRegister(std::shared_ptr<Module> module) {
  if (core::Error err = DefaultRegistry().Register(std::move(module))) {
    std::fprintf(stderr, "panic: kernel: failed to register module: %s\n", err.message().c_str());
    // _Exit runs no destructors or atexit handlers and may leave streams unflushed, so the message
    // is flushed first.
    std::fflush(stderr);
    std::_Exit(2);
  }
}

}  // namespace tavelund::kernel
