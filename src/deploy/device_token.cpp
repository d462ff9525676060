/*
 * Tests, masks and keeps the device token. IsDeviceToken is applied on saving and again on
 * reading, so an entry written to the keyring by other means is still checked before use. Both
 * paths trim the token first.
 */
#include "deploy/device_token.h"

#include <algorithm>

#include "core/paths.h"
#include "core/strings.h"
#include "platform/keyring.h"

namespace tavelund::deploy {

bool HasControlCharacters(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as below 0x20
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

bool IsDeviceToken(std::string_view token) {
  const std::string_view trimmed = core::TrimSpace(token);
  return trimmed.starts_with(settings::kDeviceTokenPrefix) && !HasControlCharacters(trimmed);
}

std::string MaskDeviceToken(std::string_view token) {
  if (token.empty()) return {};
  if (token.size() > 4) return std::string(token.substr(0, 4)) + "****";
  return "****";
}

std::string GetLinkedDeviceToken() {
  const std::string from_env = core::GetEnv(kDeviceTokenEnv.data());
  if (IsDeviceToken(from_env)) return std::string(core::TrimSpace(from_env));
  auto stored = platform::CurrentKeyring()->Get(kDeviceTokenService, kDeviceTokenAccount);
  if (stored && IsDeviceToken(*stored)) return std::string(core::TrimSpace(*stored));
  return {};
}

core::Error SaveLinkedDeviceToken(std::string_view token) {
  const std::string_view trimmed = core::TrimSpace(token);
  // Checked before IsDeviceToken, which also fails on control characters; in the other order
  // "tvt_ab\ncd" would be reported as ErrInvalidDeviceToken.
  if (HasControlCharacters(trimmed)) return ErrDeviceTokenControlCharacters;
  if (!IsDeviceToken(trimmed)) return ErrInvalidDeviceToken;
  if (core::Error err =
          platform::CurrentKeyring()->Set(kDeviceTokenService, kDeviceTokenAccount, trimmed)) {
    return core::Errorf("기기 토큰을 키체인에 저장하지 못했습니다: {}", err);
  }
  return {};
}

core::Error DeleteLinkedDeviceToken() {
  return platform::CurrentKeyring()->Delete(kDeviceTokenService, kDeviceTokenAccount);
}

}  // namespace tavelund::deploy
