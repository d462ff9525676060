// What every module implements, and the optional capability gate.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "kernel/manifest.h"

namespace tavelund::kernel {

class Module {
 public:
  virtual ~Module() = default;

  // One-time start-up work, called once by ModuleRegistry::InitAll. The module must still answer
  // sensibly if this failed, since nothing stops requests from reaching it.
  virtual core::Error Init(const core::Context& ctx) = 0;

  // Performs one operation. The result is a JSON text (or empty) passed to the caller unchanged;
  // some operations answer a result and an error together.
  virtual core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                            std::string_view payload) = 0;

  // Called on every request, so it must be cheap and always describe the same module.
  virtual ModuleManifest Manifest() const = 0;
};

// Implemented by modules whose operations need a declared capability.
class CapabilityGate {
 public:
  virtual ~CapabilityGate() = default;
  // The capability `operation` needs, or "" when it needs none.
  virtual std::string RequiredCapability(std::string_view operation) const = 0;
};

}  // namespace tavelund::kernel
