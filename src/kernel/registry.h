// The module registry: the single dispatch point between the interface and the modules.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "kernel/manifest.h"
#include "kernel/module.h"

namespace tavelund::kernel {

class ModuleRegistry {
 public:
  // Validates and stores `module`. Errors: ErrNilModule; "invalid module manifest: %w" around a
  // ValidateManifest error; ErrDuplicateModule followed by the quoted id (registry unchanged).
  core::Error Register(std::shared_ptr<Module> module);

  // Every registered manifest, by Order, then ID (byte-wise).
  std::vector<ModuleManifest> List() const;

  // Calls Init on every module in ID order on this thread; one "id: error" per failure, in that
  // order. A failure does not stop the others.
  std::vector<core::Error> InitAll(const core::Context& ctx) const;

  // Trims the ids, refuses forbidden operation words (before looking the module up), checks the
  // operation and its capability against the manifest and calls the module with no lock held.
  // Kernel refusals wrap ErrUnknownModule, ErrUndeclaredOperation, ErrForbiddenOperation or
  // ErrCapabilityDenied and carry an empty result; the module's own answer passes unchanged.
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view module_id,
                                    std::string_view operation, std::string_view payload) const;

 private:
  std::shared_ptr<Module> Find(std::string_view module_id) const;

  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<Module>, std::less<>> modules_;
};

// The process-wide registry, created empty at first use.
ModuleRegistry& DefaultRegistry();

// Registers on the process-wide registry during start-up; a failure is a programming error and
// ends the process with "kernel: failed to register module: <message>".
void MustRegister(std::shared_ptr<Module> module);

// The first forbidden word contained in `operation` (compared in lower case), or "" when none.
std::string_view FindForbiddenWord(std::string_view operation);

}  // namespace tavelund::kernel
