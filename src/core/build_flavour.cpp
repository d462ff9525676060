// The one source that differs between the build flavours: compiled once with
// TAVELUND_DEV_PLATFORM (tavelund_flavour_dev) and once without (tavelund_flavour_prod).
#include "core/build_flavour.h"

#include <cstdlib>

#include "core/log.h"
#include "core/settings.h"
#include "core/simulator_trust.h"

namespace tavelund {

namespace {

#ifdef TAVELUND_DEV_PLATFORM
// The production list plus the two .test names; a host added for production has to be entered in
// both lists.
constexpr std::string_view kHostSuffixes[] = {"tavelund.kr",  "oskaro.kr",     "github.com",
                                              "run.app",      "vercel.app",    "tavelund.test",
                                              "oskaro.test"};
#else
constexpr std::string_view kHostSuffixes[] = {"tavelund.kr", "oskaro.kr", "github.com", "run.app",
                                              "vercel.app"};
#endif

}  // namespace

namespace settings {

#ifdef TAVELUND_DEV_PLATFORM
// Both branches must define the same seven names with the same types, because code compiled once
// links against either flavour. A const at namespace scope is local to its object file unless
// declared extern.
extern const std::string_view kPlatformOrigin = "https://platform.tavelund.test";
extern const std::string_view kAuthServiceOrigin = "https://auth.velmora.test";
extern const std::string_view kReleaseServerOrigin = "https://releases.velmora.test";
extern const std::string_view kReleaseFilesOrigin = "https://releases.velmora.test";
extern const std::string_view kClassroomCloudOrigin = "https://classroom.oskaro.test";
extern const bool kTrustSimulatorCA = true;
extern const std::string_view kWindowProgramName = "tavelund-editor-window-dev";
#else
extern const std::string_view kPlatformOrigin = "https://tavelund.kr";
extern const std::string_view kAuthServiceOrigin = "https://auth.velmora.kr";
extern const std::string_view kReleaseServerOrigin = "https://releases.velmora.kr";
extern const std::string_view kReleaseFilesOrigin = "https://releases.velmora.kr";
extern const std::string_view kClassroomCloudOrigin = "https://classroom.oskaro.kr";
extern const bool kTrustSimulatorCA = false;
extern const std::string_view kWindowProgramName = "tavelund-editor-window";
#endif
// The span only points at the array, which has static storage and so outlives every reader.
extern const std::span<const std::string_view> kAllowedHostSuffixes = kHostSuffixes;

}  // namespace settings

namespace core {

HttpClientOptions FlavourHttpClientOptions() {
#ifdef TAVELUND_DEV_PLATFORM
  // The name is copied to a std::string because getenv needs a NUL-terminated string and a
  // string_view does not promise one. The temporary lives until the call returns.
  const char* info_path = std::getenv(std::string(kPlatformSimEnv).c_str());
  // Unset and empty count as the same choice, no simulator, and give default options without a log
  // line.
  if (info_path == nullptr || *info_path == '\0') return {};
  Result<HttpClientOptions> options = SimulatorClientOptionsFromFile(info_path);
  // A bad info file is logged but not fatal: the client gets default options, with no re-routing
  // and no added trust.
  if (!options) {
    Logf("{}: 플랫폼 시뮬레이터에 연결하지 않습니다: {}", kPlatformSimEnv, options.error());
    return {};
  }
  return std::move(*options);
#else
  // A production build never reads the variable: no setting can make it trust another CA.
  return {};
#endif
}

}  // namespace core

}  // namespace tavelund
