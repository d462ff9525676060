// An in-memory keyring for tests; `locked` makes every call fail as a locked collection does.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/keyring.h"

namespace tavelund::platform::fake {

// Secrets sit in one map, and each public call holds the same mutex, so threads can share the
// store. The locked check comes before the lookup: a locked store reports unavailable even for a
// missing entry. Locking keeps the entries, which can be read again after unlocking.
class FakeKeyring : public KeyringStore {
 public:
  core::Result<std::string> Get(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (locked_) return ErrKeyringUnavailable;
    auto it = entries_.find(Key(service, account));
    if (it == entries_.end()) return ErrSecretNotFound;
    return it->second;
  }
  core::Error Set(std::string_view service, std::string_view account,
                  std::string_view secret) override {
    std::lock_guard lock(mutex_);
    if (locked_) return ErrKeyringUnavailable;
    // Inserts or overwrites, so a second Set for the same pair replaces the secret.
    entries_[Key(service, account)] = std::string(secret);
    return {};
  }
  core::Error Delete(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (locked_) return ErrKeyringUnavailable;
    // erase returns the number removed: deleting an entry twice gives success, then
    // ErrSecretNotFound.
    return entries_.erase(Key(service, account)) ? core::Error() : ErrSecretNotFound;
  }
  void set_locked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
  }

 private:
  static std::pair<std::string, std::string> Key(std::string_view service,
                                                 std::string_view account) {
    // A pair, not joined text, keeps ("a", "bc") and ("ab", "c") apart.
    return {std::string(service), std::string(account)};
  }
  std::mutex mutex_;
  bool locked_ = false;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
};

}  // namespace tavelund::platform::fake
