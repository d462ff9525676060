// The platform's device token: the one test every place that accepts a token applies, its masked
// form for display and audit, and where the linked token is kept (the environment first, then the
// keyring). Linking the device itself is in device_link.h.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/settings.h"

namespace tavelund::deploy {

inline const core::Error ErrInvalidDeviceToken = core::Error::Sentinel("ErrInvalidDeviceToken", 
    "유효하지 않은 기기 토큰입니다 (" + std::string(settings::kDeviceTokenPrefix) + " 로 시작해야 함)");

// A token with a line break, NUL or other control character inside: it would break the request
// header it travels in, so it is never stored nor used.
inline const core::Error ErrDeviceTokenControlCharacters = core::Error::Sentinel("ErrDeviceTokenControlCharacters", 
    "기기 토큰에 줄바꿈이나 제어 문자가 들어 있어 저장하지 않았습니다. 토큰을 다시 복사해 붙여 넣어 "
    "주세요");

// Where the linked token lives in the keyring, and the read-only override.
inline constexpr std::string_view kDeviceTokenService = "tavelund-integration";
inline constexpr std::string_view kDeviceTokenAccount = "tvt-token";
inline constexpr std::string_view kDeviceTokenEnv = "TAVELUND_DEVICE_TOKEN";

// Whether `text` holds a control character (below U+0020, or DEL).
bool HasControlCharacters(std::string_view text);

// Whether `token`, trimmed, begins with the device-token prefix (and so is at least as long) and
// holds no control character.
bool IsDeviceToken(std::string_view token);

// Empty for an empty token; the first four characters and "****" for a longer one; "****"
// otherwise. Never more of the token than its first four characters.
std::string MaskDeviceToken(std::string_view token);

// TAVELUND_DEVICE_TOKEN, trimmed, when it passes the test; else the keyring's entry, trimmed, when
// it can be read and passes; else empty. Keyring failures are not reported.
std::string GetLinkedDeviceToken();

// Trims and tests the token (ErrDeviceTokenControlCharacters, ErrInvalidDeviceToken), then
// stores it in the keyring; a keyring failure gives "기기 토큰을 키체인에 저장하지 못했습니다: %w".
core::Error SaveLinkedDeviceToken(std::string_view token);

// Removes the keyring entry; the keyring's error (ErrSecretNotFound included) unchanged.
core::Error DeleteLinkedDeviceToken();

}  // namespace tavelund::deploy
