#include "platform/keyring.h"

#include <mutex>
#include <shared_mutex>

namespace tavelund::platform {

namespace {

class NoKeyring final : public KeyringStore {
 public:
  core::Result<std::string> Get(std::string_view, std::string_view) override {
    return ErrKeyringUnavailable;
  }
  core::Error Set(std::string_view, std::string_view, std::string_view) override {
    return ErrKeyringUnavailable;
  }
  core::Error Delete(std::string_view, std::string_view) override { return ErrKeyringUnavailable; }
};

// The process-wide slot: written at start-up, read whenever a secret is needed.
std::shared_mutex g_keyring_mutex;
std::shared_ptr<KeyringStore> g_keyring;

}  // namespace

void SetKeyring(std::shared_ptr<KeyringStore> keyring) {
  std::unique_lock lock(g_keyring_mutex);
  g_keyring = std::move(keyring);
}

std::shared_ptr<KeyringStore> CurrentKeyring() {
  std::shared_lock lock(g_keyring_mutex);
  if (g_keyring) return g_keyring;
  static const auto none = std::make_shared<NoKeyring>();
  return none;
}

}  // namespace tavelund::platform
