// The process-wide harness policy: which commands are refused or trusted, which hosts may be
// called and whether the audit log records. Created from the defaults at start and never changed.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"

namespace tavelund::harness {

struct PolicyConfig {
  std::string Version;
  std::vector<std::string> ProhibitedCmds;
  std::vector<std::string> AllowedCmds;
  std::vector<std::string> AllowedHosts;
  std::vector<std::string> QuarantineExts;
  bool EnableAuditLog = false;
  bool StrictSecrets = false;
};

constexpr auto JsonFields(std::type_identity<PolicyConfig>) {
  return std::tuple{json::Field("version", &PolicyConfig::Version),
                    json::Field("prohibitedCommands", &PolicyConfig::ProhibitedCmds),
                    json::Field("allowedCommands", &PolicyConfig::AllowedCmds),
                    json::Field("allowedHosts", &PolicyConfig::AllowedHosts),
                    json::Field("quarantineExtensions", &PolicyConfig::QuarantineExts),
                    json::Field("enableAuditLog", &PolicyConfig::EnableAuditLog),
                    json::Field("strictSecrets", &PolicyConfig::StrictSecrets)};
}

// The policy every process starts with (allowed hosts and the framework tool from settings.h).
PolicyConfig DefaultPolicy();

// A copy of the process-wide policy, taken under its read lock.
PolicyConfig GetPolicy();

// Calls `reader` with the process-wide policy under its read lock, for hot paths that must not
// copy the lists. `reader` must not call back into the policy.
template <typename Reader>
auto ReadPolicy(Reader&& reader) -> decltype(reader(std::declval<const PolicyConfig&>()));

namespace detail {
class PolicyReadLock {
 public:
  PolicyReadLock();
  ~PolicyReadLock();
  PolicyReadLock(const PolicyReadLock&) = delete;
  PolicyReadLock& operator=(const PolicyReadLock&) = delete;
  const PolicyConfig& policy() const;
};
}  // namespace detail

template <typename Reader>
auto ReadPolicy(Reader&& reader) -> decltype(reader(std::declval<const PolicyConfig&>())) {
  detail::PolicyReadLock lock;
  return reader(lock.policy());
}

}  // namespace tavelund::harness
