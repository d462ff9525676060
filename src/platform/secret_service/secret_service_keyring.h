// The keyring on the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC, ...) over the
// session bus, through libsecret (opened on first use, libsecret_library.h).
//
// Entries carry the attributes `service` and `account` under the schema kr.tavelund.Editor.Secret,
// are labelled "타벨룬드 에디터: service/account" and are saved in the default collection; Get and
// Delete match the two attributes under any schema (the launcher saves its account with its own).
// Every call is bounded in time: a bus or a service that does not answer ends in
// ErrKeyringUnavailable, never in a wait. The keyring is never unlocked from here: a locked collection would put up an
// unlock prompt, which a request thread must not wait on, so a locked collection makes Set fail
// (and Get and Delete report it) with ErrKeyringUnavailable, and the teacher unlocks the keyring in
// the desktop and tries again. Nothing is ever written to a file instead.
#pragma once

#include <chrono>
#include <memory>

#include "platform/keyring.h"

namespace tavelund::platform::secret_service {

struct SecretServiceOptions {
  // The most one Get, Set or Delete may take, the opening of the service included.
  std::chrono::milliseconds timeout = std::chrono::seconds(5);
};

// A keyring on the Secret Service. Errors: CheckKeyringEntry's refusals (before any bus call);
// ErrSecretNotFound; ErrKeyringUnavailable wrapped as "%w: <reason>" when libsecret cannot be
// loaded, no Secret Service answers, the time runs out, the default collection is missing or
// locked, or the service refuses.
std::shared_ptr<KeyringStore> NewSecretServiceKeyring(SecretServiceOptions options = {});

}  // namespace tavelund::platform::secret_service
