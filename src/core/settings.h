// Values the product leaves to its builders, in one place. The development build flavour points
// the built-in origins at the local platform simulator instead (see below).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavelund::settings {

// Set in the root CMakeLists.txt (project VERSION), defined in app_version.cpp: an object of its
// own, so a test can link the same program with a newer version to update to.
extern const std::string_view kAppVersion;
inline constexpr std::string_view kReleaseChannel = "buildtest";
inline constexpr bool kTestBuild = true;

// Values that differ between the production and the development build flavour. They are defined
// in build_flavour.cpp, compiled once for each flavour: an executable gets the development values
// when its target sets TAVELUND_DEV_FLAVOUR (or the whole build sets TAVELUND_DEV_PLATFORM), and
// everything else is compiled once and shared. Production: the maker's origins, no simulator.
// Development: the simulator's host names (tavelund-platform-sim), whose CA the HTTP client then
// trusts (build_flavour.h).
extern const std::string_view kPlatformOrigin;
extern const std::string_view kAuthServiceOrigin;
extern const std::string_view kReleaseServerOrigin;
extern const std::string_view kClassroomCloudOrigin;
// Where published installers may also be served from, besides the release server itself.
extern const std::string_view kReleaseFilesOrigin;
extern const bool kTrustSimulatorCA;
// Hosts an outbound request may reach (the host itself or any subdomain of it); the development
// flavour adds the simulator's domains.
extern const std::span<const std::string_view> kAllowedHostSuffixes;
// The window program the command-line program hands window mode to, beside itself.
extern const std::string_view kWindowProgramName;

// Folder of the release bucket on the release-sync server.
inline constexpr std::string_view kReleaseBucketFolder = "velmora-editor-releases";

// The largest single file a deploy or a marketplace submission carries. The marketplace relay
// takes archives of at most 50 MiB, so one file beyond that cannot be published there; the check
// and the packer refuse it before reading it, and reads of deployable files stay bounded by it.
inline constexpr std::uint64_t kMaxDeployFileBytes = 50u << 20;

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
inline constexpr std::string_view kMapsKeyPrefix = "AIza";           // Google API keys
inline constexpr std::string_view kChatTokenPrefix = "xox";          // Slack tokens
inline constexpr std::string_view kChatTokenKinds = "baprs";         // one of these, then "-"
inline constexpr std::string_view kGitLabTokenPrefix = "glpat-";

// Ed25519 public keys (Base64) the release manifest and attestations are checked against. The
// release keys are our own; their private halves never enter the repository.
inline constexpr std::string_view kReleaseSigningPublicKey =
    "yQYiBCk87+vJD4145o7QPf49oDkC3SZnA1AWS0VmbSo=";
inline constexpr std::string_view kLegacyReleaseSigningPublicKey =
    "1NNlqLS1niLmzeWQXC//b1KxTBOyVQnzwF/FnDeQh1s=";
inline constexpr std::string_view kAttestationPublicKey = "";

}  // namespace tavelund::settings
