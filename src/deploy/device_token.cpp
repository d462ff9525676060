#include "deploy/device_token.h"

#include "core/paths.h"
#include "core/strings.h"
#include "platform/keyring.h"

namespace tavelund::deploy {

bool IsDeviceToken(std::string_view token) {
  return core::TrimSpace(token).starts_with(settings::kDeviceTokenPrefix);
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
