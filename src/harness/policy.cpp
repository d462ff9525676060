/*
 * Builds the default harness policy and keeps the single process-wide copy behind a shared mutex.
 * Readers reach that copy through PolicyReadLock: its constructor takes the lock, policy() lends a
 * reference and its destructor releases the lock, so the reference must not outlive the lock
 * object.
 */
#include "harness/policy.h"

#include <shared_mutex>

#include "core/settings.h"

namespace tavelund::harness {

namespace {

struct GuardedPolicy {
  std::shared_mutex mutex;
  PolicyConfig policy = DefaultPolicy();
};

// Built on first use, which is before any request can reach the harness.
GuardedPolicy& ProcessPolicy() {
  // Concurrent first callers wait for the static's initialisation, so the defaults are built once.
  static GuardedPolicy instance;
  return instance;
}

}  // namespace

PolicyConfig DefaultPolicy() {
  PolicyConfig policy;
  policy.Version = "1.0.0";
  policy.ProhibitedCmds = {
      "rm -rf /",    "rmdir /s",          "format ", "reg add",   "reg delete",  "diskpart",
      "mkfs",        "-EncodedCommand",   "-enc ",   "curl | sh", "curl | bash", "wget | sh",
      "wget | bash", "Invoke-Expression", "iex ",    "shutdown",  "bcdedit",     "vssadmin"};
  policy.AllowedCmds = {"go",   std::string(settings::kFrameworkToolCommand),
                        "node", "pnpm",
                        "npm",  "git",
                        "echo", "cat",
                        "ls",   "dir"};
  policy.AllowedHosts.assign(settings::kAllowedHostSuffixes.begin(),
                             settings::kAllowedHostSuffixes.end());
  policy.QuarantineExts = {".exe", ".msi", ".dll", ".ps1", ".bat", ".cmd", ".vbs", ".com", ".scr"};
  policy.EnableAuditLog = true;
  policy.StrictSecrets = true;
  return policy;
}

PolicyConfig GetPolicy() {
  // The lambda returns by value, so the copy is complete before ReadPolicy drops the lock.
  return ReadPolicy([](const PolicyConfig& policy) { return policy; });
}

namespace detail {
// One thread may not lock a std::shared_mutex it already holds, so calling GetPolicy from inside a
// reader is undefined behaviour.
PolicyReadLock::PolicyReadLock() { ProcessPolicy().mutex.lock_shared(); }
PolicyReadLock::~PolicyReadLock() { ProcessPolicy().mutex.unlock_shared(); }
const PolicyConfig& PolicyReadLock::policy() const { return ProcessPolicy().policy; }
}  // namespace detail

}  // namespace tavelund::harness
