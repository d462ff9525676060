// Values the product leaves to its builders, in one place. A development build (the CMake option
// TAVELUND_DEV_PLATFORM) points the built-in origins at the local platform simulator instead.
#pragma once

#include <array>
#include <string_view>

#include "core/version.h"

namespace tavelund::settings {

// Set in the root CMakeLists.txt (project VERSION).
inline constexpr std::string_view kAppVersion = kProjectVersion;
inline constexpr std::string_view kReleaseChannel = "buildtest";
inline constexpr bool kTestBuild = true;

#ifdef TAVELUND_DEV_PLATFORM
inline constexpr std::string_view kPlatformOrigin = "https://platform.tavelund.test";
inline constexpr std::string_view kAuthServiceOrigin = "https://auth.velmora.test";
inline constexpr std::string_view kReleaseServerOrigin = "https://releases.velmora.test";
inline constexpr std::string_view kClassroomCloudOrigin = "https://classroom.oskaro.test";
inline constexpr bool kTrustSimulatorCA = true;
#else
inline constexpr std::string_view kPlatformOrigin = "https://tavelund.kr";
inline constexpr std::string_view kAuthServiceOrigin = "https://auth.velmora.kr";
inline constexpr std::string_view kReleaseServerOrigin = "https://releases.velmora.kr";
inline constexpr std::string_view kClassroomCloudOrigin = "https://classroom.oskaro.kr";
inline constexpr bool kTrustSimulatorCA = false;
#endif

// Folder of the release bucket on the release-sync server.
inline constexpr std::string_view kReleaseBucketFolder = "velmora-editor-releases";

// Hosts an outbound request may reach (the host itself or any subdomain of it).
inline constexpr std::array<std::string_view, 5> kAllowedHostSuffixes = {
    "tavelund.kr", "oskaro.kr", "github.com", "run.app", "vercel.app"};

// Prefix of device tokens issued by the platform.
inline constexpr std::string_view kDeviceTokenPrefix = "tvt_";

// The front-end framework tool among the command names the policy allows.
inline constexpr std::string_view kFrameworkToolCommand = "vite";

// Prefixes of vendor secrets the scanner recognises.
inline constexpr std::string_view kAiKeyPrefix = "sk-";
inline constexpr std::string_view kAiKeySubPrefix = "ant-";
inline constexpr std::string_view kGitTokenPrefix = "gh";
inline constexpr std::string_view kGitTokenKinds = "pousr";  // one of these, then "_"
inline constexpr std::string_view kCloudKeyPrefix = "AKIA";

// Ed25519 public keys (Base64) the release manifest and attestations are checked against; the
// update issue fills them with our own keys.
inline constexpr std::string_view kReleaseSigningPublicKey = "";
inline constexpr std::string_view kAttestationPublicKey = "";

}  // namespace tavelund::settings
