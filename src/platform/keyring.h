// Where secrets are kept (the device token) and read (the launcher's account), and the one
// process-wide keyring every reader of a secret goes through.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/result.h"

namespace tavelund::platform {

// A missing entry, as Get and Delete report it. Callers test it with core::Is.
inline const core::Error ErrSecretNotFound = core::Error::Sentinel("ErrSecretNotFound", "저장된 비밀 값을 찾지 못했습니다");

// A keyring that cannot be used now: no secret service on the session bus, or a locked
// collection the teacher did not unlock. Saving must then fail; no caller may fall back to a file.
inline const core::Error ErrKeyringUnavailable =
    core::Error::Sentinel("ErrKeyringUnavailable", "키체인을 사용할 수 없습니다 (잠겨 있거나 비밀 저장 서비스가 없습니다)");

class KeyringStore {
 public:
  virtual ~KeyringStore() = default;
  // The secret kept under (service, account); ErrSecretNotFound when there is none.
  virtual core::Result<std::string> Get(std::string_view service, std::string_view account) = 0;
  // Stores `secret` under (service, account), replacing an earlier one.
  virtual core::Error Set(std::string_view service, std::string_view account,
                          std::string_view secret) = 0;
  // Removes the entry; ErrSecretNotFound when there was none.
  virtual core::Error Delete(std::string_view service, std::string_view account) = 0;
};

// Limits every real keyring holds an entry to (a secret is a short token or a small JSON record;
// anything larger is refused before it reaches the store).
inline constexpr std::size_t kMaxSecretBytes = 2560;
inline constexpr std::size_t kMaxEntryNameBytes = 511;  // service and account, each

// Success when (service, account, secret) may be kept: a service or account longer than
// kMaxEntryNameBytes, holding a NUL (which would cut the name short and address another entry) or
// not UTF-8, gives "키체인 항목 이름이 올바르지 않습니다: ..."; a secret over kMaxSecretBytes gives
// "저장할 비밀 값이 너무 큽니다 (최대 2560바이트)". Pass an empty secret to check only the names.
core::Error CheckKeyringEntry(std::string_view service, std::string_view account,
                              std::string_view secret = {});

// The label a desktop keyring manager shows for an entry: "타벨룬드 에디터: service/account".
std::string KeyringEntryLabel(std::string_view service, std::string_view account);

// Installs the process-wide keyring (at start-up; tests install a fake). Until one is installed
// every call reports ErrKeyringUnavailable.
void SetKeyring(std::shared_ptr<KeyringStore> keyring);

// The installed keyring (read under a reader lock), or one that reports ErrKeyringUnavailable.
std::shared_ptr<KeyringStore> CurrentKeyring();

}  // namespace tavelund::platform
