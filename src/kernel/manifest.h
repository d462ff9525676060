// The record a module describes itself with, and the rules a manifest must meet to be registered.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/json.h"

namespace tavelund::kernel {

struct ModuleManifest {
  std::string ID;
  std::string DisplayName;
  std::string Category;
  std::string Description;
  // Absent (nullopt) is a manifest fault; an empty list is fine.
  std::optional<std::vector<std::string>> Capabilities;
  // Every operation the module accepts; anything else is refused before the module is called.
  std::vector<std::string> Operations;
  std::string MinLauncherVersion;
  std::vector<std::string> States;
  std::string Icon;
  int Order = 0;
};

constexpr auto JsonFields(std::type_identity<ModuleManifest>) {
  using M = ModuleManifest;
  return std::tuple{json::Field("id", &M::ID),
                    json::Field("displayName", &M::DisplayName),
                    json::Field("category", &M::Category),
                    json::OmitEmpty("description", &M::Description),
                    json::Field("capabilities", &M::Capabilities),
                    json::OmitEmpty("operations", &M::Operations),
                    json::Field("minLauncherVersion", &M::MinLauncherVersion),
                    json::Field("states", &M::States),
                    json::OmitEmpty("icon", &M::Icon),
                    json::OmitEmpty("order", &M::Order)};
}

// Checks the manifest rules in order and returns the first failure: ErrInvalidModuleID (wrapped
// with the id as given), ErrDisplayNameRequired, ErrCategoryRequired,
// ErrMinLauncherVersionRequired, ErrCapabilitiesNil, ErrStatesEmpty. Success otherwise.
core::Error ValidateManifest(const ModuleManifest& manifest);

}  // namespace tavelund::kernel
