// The signed-in teacher's session, as every auth operation answers it.
#pragma once

#include <string>
#include <tuple>

#include "core/json.h"

namespace tavelund::auth {

struct UserSession {
  bool IsLoggedIn = false;
  std::string UserID;
  std::string Email;
  std::string Name;
  std::string Nickname;
  std::string CreatorNickname;
  std::string Provider;  // "google" or "email" in practice
  std::string Token;     // the sign-in service's session token: a secret, never logged
  std::string School;
  std::string Grade;
  std::string Subject;
  std::string AvatarPreset;
};
constexpr auto JsonFields(std::type_identity<UserSession>) {
  using S = UserSession;
  return std::tuple{json::Field("isLoggedIn", &S::IsLoggedIn),
                    json::Field("userId", &S::UserID),
                    json::Field("email", &S::Email),
                    json::Field("name", &S::Name),
                    json::OmitEmpty("nickname", &S::Nickname),
                    json::OmitEmpty("creatorNickname", &S::CreatorNickname),
                    json::Field("provider", &S::Provider),
                    json::Field("token", &S::Token),
                    json::OmitEmpty("school", &S::School),
                    json::OmitEmpty("grade", &S::Grade),
                    json::OmitEmpty("subject", &S::Subject),
                    json::OmitEmpty("avatarPreset", &S::AvatarPreset)};
}

}  // namespace tavelund::auth
