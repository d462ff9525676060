#include "deploy/device_link_account.h"

#include "core/strings.h"
#include "platform/keyring.h"

namespace tavelund::deploy {

std::optional<LinkedAccount> GetLinkedAccount() {
  core::Result<std::string> stored =
      platform::CurrentKeyring()->Get(kLauncherService, kLauncherAccount);
  if (!stored || core::TrimSpace(*stored).empty()) return std::nullopt;
  LinkedAccount account;
  if (json::Read(*stored, account)) return std::nullopt;
  if (account.email.empty() && account.displayName.empty()) return std::nullopt;
  return account;
}

}  // namespace tavelund::deploy
