// The account of the maker's launcher program, which it leaves in the keyring for the editor to
// read. The editor never writes that entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json.h"

namespace tavelund::deploy {

inline constexpr std::string_view kLauncherService = "velmora-launcher";
inline constexpr std::string_view kLauncherAccount = "session-credentials";

struct LinkedAccount {
  std::string email;
  std::string displayName;
  std::string assurance;
};
constexpr auto JsonFields(std::type_identity<LinkedAccount>) {
  return std::tuple{json::OmitEmpty("email", &LinkedAccount::email),
                    json::OmitEmpty("displayName", &LinkedAccount::displayName),
                    json::OmitEmpty("assurance", &LinkedAccount::assurance)};
}

// The launcher's entry decoded, when it can be read, is not blank, is a JSON object of those
// keys and names an email or a display name; otherwise none. Keyring failures are not reported.
std::optional<LinkedAccount> GetLinkedAccount();

}  // namespace tavelund::deploy
