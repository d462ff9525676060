/*
 * Binds a context to one market account by storing the trimmed user id under the address of a
 * private constant, from which BoundAccount reads it back.
 */
#include "market/session.h"

#include <any>

#include "core/strings.h"

namespace tavelund::market {

namespace {
// Its address is the context key, private to this client.
const char kAccountKey = 0;
}  // namespace

bool Session::Valid() const {
  return !core::TrimSpace(Token).empty() && !core::TrimSpace(UserID).empty();
}

core::Context WithAccount(const core::Context& ctx, std::string_view user_id) {
  return core::WithValue(ctx, &kAccountKey, std::string(core::TrimSpace(user_id)));
}

std::optional<std::string> BoundAccount(const core::Context& ctx) {
  const std::any* value = ctx.Value(&kAccountKey);
  if (value == nullptr) return std::nullopt;
  // The pointer form of any_cast returns null on another type instead of throwing.
  const auto* text = std::any_cast<std::string>(value);
  if (text == nullptr) return std::nullopt;
  return *text;
}

}  // namespace tavelund::market
