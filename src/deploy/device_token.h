// The platform's device token: the one test every place that accepts a token applies, its masked
// form for display and audit, and where the linked token is kept (the environment first, then the
// keyring). Linking the device itself is in device_link.h.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/settings.h"

namespace tavelund::deploy {

inline const core::Error ErrInvalidDeviceToken = core::Error::New(
    "유효하지 않은 기기 토큰입니다 (" + std::string(settings::kDeviceTokenPrefix) + " 로 시작해야 함)");

// Where the linked token lives in the keyring, and the read-only override.
inline constexpr std::string_view kDeviceTokenService = "tavelund-integration";
inline constexpr std::string_view kDeviceTokenAccount = "tvt-token";
inline constexpr std::string_view kDeviceTokenEnv = "TAVELUND_DEVICE_TOKEN";

// Whether `token`, trimmed, begins with the device-token prefix (and so is at least as long).
bool IsDeviceToken(std::string_view token);

// Empty for an empty token; the first four characters and "****" for a longer one; "****"
// otherwise. Never more of the token than its first four characters.
std::string MaskDeviceToken(std::string_view token);

// TAVELUND_DEVICE_TOKEN, trimmed, when it passes the test; else the keyring's entry, trimmed, when
// it can be read and passes; else empty. Keyring failures are not reported.
std::string GetLinkedDeviceToken();

// Trims and tests the token (ErrInvalidDeviceToken), then stores it in the keyring; a keyring
// failure gives "기기 토큰을 키체인에 저장하지 못했습니다: %w".
core::Error SaveLinkedDeviceToken(std::string_view token);

// Removes the keyring entry; the keyring's error (ErrSecretNotFound included) unchanged.
core::Error DeleteLinkedDeviceToken();

}  // namespace tavelund::deploy
