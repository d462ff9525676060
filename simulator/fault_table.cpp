/*
 * Keeps the list of service names that can be given a fault and hands out armed faults, counting a
 * limited one down until it is removed.
 */
#include "simulator/fault_table.h"

#include <algorithm>

namespace tavelund::sim {

const std::vector<std::string_view>& ServiceNames() {
  static const std::vector<std::string_view> names = {
      "native-authorize", "native-session",     "oauth-authorize",  "oauth-token",
      "device-tokens",    "apps",               "deploy",           "attestation",
      "market-artifacts", "market-submissions", "market-fetch",     "deployment-nonce",
      "manifest",         "installer",          "installer-files",  "webhook",
  };
  return names;
}

bool IsServiceName(std::string_view name) {
  const auto& names = ServiceNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<Fault> FaultTable::Take(const std::string& service) {
  auto it = faults_.find(service);
  if (it == faults_.end()) return std::nullopt;
  // Copied first because the entry may be erased below: armed with 2, two calls get the fault and
  // the third gets nothing. A count of -1 is never changed.
  Fault fault = it->second;
  if (it->second.remaining > 0 && --it->second.remaining == 0) faults_.erase(it);
  return fault;
}

}  // namespace tavelund::sim
