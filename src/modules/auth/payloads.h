// Request and reply records of the auth module's operations.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "auth/user_session.h"
#include "core/json.h"

namespace tavelund::modules::auth {

struct LoginRequest {
  std::string grade;
  std::string subject;
};
// The tag carries only the type, so no record has to exist. It also lets argument-dependent lookup
// find this overload, which therefore has to stay in the record's namespace.
constexpr auto JsonFields(std::type_identity<LoginRequest>) {
  return std::tuple{json::Field("grade", &LoginRequest::grade),
                    json::Field("subject", &LoginRequest::subject)};
}

// A key missing from the payload leaves its member empty. A blank nickname does not erase the
// stored one, and a nickname given alone also sets creatorNickname.
struct ProfileUpdate {
  std::string name;
  std::string nickname;
  std::string creatorNickname;
  std::string school;
  std::string grade;
  std::string subject;
  std::string avatarPreset;
};
// The member names match the JSON keys here, but the strings are what callers depend on.
constexpr auto JsonFields(std::type_identity<ProfileUpdate>) {
  using P = ProfileUpdate;
  return std::tuple{json::Field("name", &P::name),
                    json::Field("nickname", &P::nickname),
                    json::Field("creatorNickname", &P::creatorNickname),
                    json::Field("school", &P::school),
                    json::Field("grade", &P::grade),
                    json::Field("subject", &P::subject),
                    json::Field("avatarPreset", &P::avatarPreset)};
}

struct SharedProfileRequest {
  std::string email;
};
constexpr auto JsonFields(std::type_identity<SharedProfileRequest>) {
  return std::tuple{json::Field("email", &SharedProfileRequest::email)};
}

// A failed lookup is still a successful reply: session is written as null, not left out.
struct SharedProfileReply {
  bool found = false;
  std::string lastActiveEmail;
  std::optional<tavelund::auth::UserSession> session;  // null when not found
};
constexpr auto JsonFields(std::type_identity<SharedProfileReply>) {
  using R = SharedProfileReply;
  // Replies follow this order, and tests compare them as exact text.
  return std::tuple{json::Field("found", &R::found),
                    json::Field("lastActiveEmail", &R::lastActiveEmail),
                    json::Field("session", &R::session)};
}

}  // namespace tavelund::modules::auth
