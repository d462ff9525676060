/*
 * Keeps one process-wide store behind a reader-writer lock and checks entries before they are
 * stored. Callers of CurrentKeyring get a usable object even when SetKeyring has installed
 * nothing, so they need no null test.
 */
#include "platform/keyring.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.h"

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

core::Error CheckKeyringEntry(std::string_view service, std::string_view account,
                              std::string_view secret) {
  // The service is checked before the account, and the first problem found is the one reported.
  for (const auto& [what, name] : {std::pair{"서비스", service}, std::pair{"계정", account}}) {
    if (name.find('\0') != std::string_view::npos) {
      return core::Errorf("키체인 항목 이름이 올바르지 않습니다: {} 이름에 NUL 문자가 있습니다", what);
    }
    // The names travel as D-Bus strings (and make up the label), which must be UTF-8.
    if (!core::IsValidUtf8(name)) {
      return core::Errorf("키체인 항목 이름이 올바르지 않습니다: {} 이름이 UTF-8이 아닙니다", what);
    }
    // Counts bytes, not characters: 170 Hangul syllables take 510 bytes and pass, 171 take 513 and
    // fail.
    if (name.size() > kMaxEntryNameBytes) {
      return core::Errorf("키체인 항목 이름이 올바르지 않습니다: {} 이름이 {}바이트를 넘습니다", what,
                          kMaxEntryNameBytes);
    }
  }
  if (secret.size() > kMaxSecretBytes) {
    return core::Errorf("저장할 비밀 값이 너무 큽니다 (최대 {}바이트)", kMaxSecretBytes);
  }
  return {};
}

std::string KeyringEntryLabel(std::string_view service, std::string_view account) {
  return fmt::format("타벨룬드 에디터: {}/{}", service, account);
}

void SetKeyring(std::shared_ptr<KeyringStore> keyring) {
  std::unique_lock lock(g_keyring_mutex);
  g_keyring = std::move(keyring);
}

// Returns a shared reference, so a store in use stays alive if SetKeyring replaces it meanwhile.
std::shared_ptr<KeyringStore> CurrentKeyring() {
  std::shared_lock lock(g_keyring_mutex);
  if (g_keyring) return g_keyring;
  // Created on first need; the language makes this initialisation happen once even with several
  // readers under the shared lock.
  static const auto none = std::make_shared<NoKeyring>();
  return none;
}

}  // namespace tavelund::platform
