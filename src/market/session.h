// The signed-in market account and the binding of a context to one account.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"

namespace tavelund::market {

// The account the relay acts for; read through the Submitter's SessionOf hook and never written
// anywhere (the token is a secret).
struct Session {
  std::string Token;   // bearer token for the relay
  std::string UserID;  // as the sign-in service gives it; the relay's author id in decimal
  std::string Name;    // becomes the entry's author name
  std::string Email;   // not sent
  std::string School;  // becomes the entry's author school

  // Token and UserID are both non-blank.
  bool Valid() const;
};

// A child of `ctx` bound to the account `user_id` (trimmed): the relay client then refuses to act
// for any other signed-in account (ErrAccountChanged).
core::Context WithAccount(const core::Context& ctx, std::string_view user_id);

// The account `ctx` is bound to, or nothing for an unbound context.
std::optional<std::string> BoundAccount(const core::Context& ctx);

}  // namespace tavelund::market
