// The update feed: fetches the signed release manifest, decides whether it offers a newer
// version, downloads the installer into a private staging folder with size and digest checks,
// and hands a staged, verified installer to the installer runner. Every manifest it uses passes
// VerifyManifest first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/http_client.h"
#include "core/result.h"
#include "update/manifest.h"

namespace tavelund::update {

inline const core::Error ErrFeedNotConfigured = core::Error::Sentinel("ErrFeedNotConfigured", "update feed is not configured");
inline const core::Error ErrManifestFetch = core::Error::Sentinel("ErrManifestFetch", "failed to fetch release manifest");
inline const core::Error ErrPackageFetch = core::Error::Sentinel("ErrPackageFetch", "failed to fetch release package");
inline const core::Error ErrInstallerFailed = core::Error::Sentinel("ErrInstallerFailed", "failed to execute installer");
// An address (a package URL, a redirect) outside the release server's and the public files'
// origins.
inline const core::Error ErrOutsideReleaseOrigin =
    core::Error::Sentinel("ErrOutsideReleaseOrigin", "업데이트는 릴리스 서버에서만 받을 수 있습니다");
// A second hand-off after one succeeded: the editor is about to end and the new one to start.
inline const core::Error ErrAlreadyHandedOff =
    core::Error::Sentinel("ErrAlreadyHandedOff", "업데이트 설치가 이미 시작되었습니다. 에디터가 곧 새 버전으로 다시 시작됩니다");
// What a size or digest mismatch of a download says: never the remote body's own size or digest.
inline constexpr std::string_view kDownloadDiffers = "받은 파일이 서명된 내용과 다릅니다";

// Body limits: the manifest is cut off here (and then fails to parse); a bigger installer is
// refused.
inline constexpr std::size_t kMaxManifestBytes = 1048576;
inline constexpr std::int64_t kMaxInstallerBytes = 524288000;  // 500 MiB
// A package download that receives nothing for this long ends and frees the download slot.
inline constexpr std::chrono::milliseconds kPackageStallTimeout{30000};

// A downloaded installer whose digest and size matched `manifest`, which passed VerifyManifest.
struct StagedInstaller {
  std::string path;
  Manifest manifest;
};

// Starts an installer. Receives only files this feed staged and re-checked.
using InstallerRunner = std::function<core::Error(const StagedInstaller& installer)>;

// Called while the installer arrives: bytes written so far and the expected total (the
// manifest's size, 0 when unknown). Called from the downloading thread.
using ProgressCallback = std::function<void(std::int64_t bytes_done, std::int64_t total)>;

// Every field of the feed; an unset option keeps the default.
struct UpdateFeedOptions {
  // Default: VELMORA_EDITOR_UPDATE_MANIFEST_URL, else VELMORA_EDITOR_UPDATE_ENDPOINT with the
  // bucket path, else the release server's manifest endpoint.
  std::optional<std::string> ManifestURL;
  std::optional<std::string> MinSecureVersion;  // default "0.1.0"
  // Default: VELMORA_EDITOR_UPDATE_CHANNEL (trimmed) or "buildtest". Empty refuses everything.
  std::optional<std::string> Channel;
  std::optional<std::string> Platform;  // default "linux/amd64" or "linux/arm64" (this machine)
  std::shared_ptr<update::KeyStore> KeyStore;  // default DefaultTrustedKeyStore()
  // Manifest requests, and package requests unless PackageHTTPClient is set. Default: the curl
  // client of this build flavour.
  std::shared_ptr<core::HttpClient> HTTPClient;
  std::shared_ptr<core::HttpClient> PackageHTTPClient;
  std::chrono::milliseconds ManifestTimeout{0};  // 0: 20 seconds
  std::chrono::milliseconds PackageTimeout{0};   // 0: 600 seconds
  std::chrono::milliseconds PackageStallTimeout{0};  // 0: kPackageStallTimeout
  // Default: "tavelund-editor/updates" in the user's cache folder ($XDG_CACHE_HOME or ~/.cache),
  // never a shared temporary folder; created private (0700). ".part" files no download holds
  // any more are removed from it when the feed is made.
  std::optional<std::string> StagingDir;
  // Default: the per-user install runner (per_user_installer.h).
  InstallerRunner installer_runner;
  // Largest accepted installer; 0 means kMaxInstallerBytes. A seam for tests.
  std::int64_t max_installer_bytes = 0;
};

struct UpdateCheck {
  Manifest manifest;
  bool available = false;  // the manifest offers a version newer than the running one
};

class UpdateFeed {
 public:
  UpdateFeed(std::string current_version, UpdateFeedOptions options);
  UpdateFeed(const UpdateFeed&) = delete;
  UpdateFeed& operator=(const UpdateFeed&) = delete;

  // ErrFeedNotConfigured without a URL; "%w: ..." wrapping ErrManifestFetch for a transport
  // failure, a redirect away from the release origins (ErrOutsideReleaseOrigin), a status other
  // than 200 ("HTTP status N") or text that is not a manifest ("failed to parse manifest: ...").
  core::Result<Manifest> FetchManifest(const core::Context& ctx) const;

  // Fetches and verifies (no payload, no current version, the feed's minimum, channel, platform
  // and keys, and the newest publication time this feed accepted before, so an older manifest
  // served again is refused with ErrFreezeAttack); available when the version is newer than
  // CurrentVersion (always, when that is empty). Errors of fetching and verifying as they are.
  core::Result<UpdateCheck> CheckForUpdates(const core::Context& ctx) const;

  // Verifies `manifest` as CheckForUpdates does and also refuses one that is not newer than
  // CurrentVersion (ErrDowngrade), downloads its package (with the release
  // server's public files path as a fallback) through a ".part" file into the staging folder,
  // checks size and digest, and returns the final path. No ".part" file survives a failure. One
  // download at a time: a second call while one runs fails at once with ErrPackageFetch (two
  // downloads would share the ".part" file). The package URL and every redirect from it must stay
  // on the release origins (ErrOutsideReleaseOrigin, wrapped in ErrPackageFetch, before anything
  // is requested); a download that receives nothing for the stall time ends (core's
  // ErrHttpStalled). A size or digest mismatch is ErrChecksumMismatch with kDownloadDiffers.
  core::Result<std::string> DownloadUpdate(const core::Context& ctx, const Manifest& manifest,
                                           ProgressCallback progress = {});

  // Hands a staged installer to the runner, one hand-off at a time. Only a file this feed
  // downloaded and verified is accepted, and its digest is checked again first; any other path
  // is refused with ErrInstallerFailed. The runner's error as it is. Once a hand-off succeeded,
  // every later call is refused with ErrAlreadyHandedOff (the process is about to end).
  core::Error ApplyUpdate(std::string_view installer_path);

  // Success when `url` is on the release server's origin (that of ManifestURL) or the public
  // files origin (settings); ErrOutsideReleaseOrigin otherwise.
  core::Error CheckReleaseAddress(std::string_view url) const;

  const std::string& ManifestURL() const { return manifest_url_; }
  const std::string& CurrentVersion() const { return current_version_; }
  const std::string& MinSecureVersion() const { return min_secure_version_; }
  const std::string& Channel() const { return channel_; }
  const std::string& Platform() const { return platform_; }
  const std::string& StagingDir() const { return staging_dir_; }
  std::chrono::milliseconds PackageStallTimeout() const { return package_stall_timeout_; }

 private:
  VerifyParams VerifyParamsFor() const;
  // Keeps the newest publication time of a manifest that passed verification.
  void RememberPublishedAt(const std::string& published_at) const;

  // Serialises installer hand-off; also guards staged_.
  mutable std::shared_mutex mu_;
  std::string manifest_url_;
  std::string current_version_;
  std::string min_secure_version_;
  std::string channel_;
  std::string platform_;
  std::shared_ptr<update::KeyStore> key_store_;
  std::shared_ptr<core::HttpClient> http_client_;
  std::shared_ptr<core::HttpClient> package_http_client_;
  std::chrono::milliseconds manifest_timeout_;
  std::chrono::milliseconds package_timeout_;
  std::chrono::milliseconds package_stall_timeout_;
  std::string staging_dir_;
  InstallerRunner installer_runner_;
  std::int64_t max_installer_bytes_;
  // Installers this feed downloaded and verified, by final path.
  std::map<std::string, Manifest, std::less<>> staged_;
  bool handed_off_ = false;  // guarded by mu_
  std::mutex download_mu_;
  mutable std::mutex published_mu_;
  mutable std::string last_published_at_;
};

std::unique_ptr<UpdateFeed> NewUpdateFeed(std::string current_version,
                                          UpdateFeedOptions options = {});

// The manifest URL the environment and settings give (the constructor's default).
std::string DefaultManifestURL();
// "linux/amd64" or "linux/arm64", from the machine this build runs on.
std::string DefaultPlatform();
// The default private staging folder (not created here).
std::string DefaultStagingDir();

}  // namespace tavelund::update
