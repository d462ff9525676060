/*
 * Fetches the release manifest, checks it against the feed's settings and hands verified
 * installers to the runner. The constructor settles each setting once, from the options, then the
 * environment where one applies, then a built-in default. A successful check raises the
 * publication time that later manifests are verified against. ApplyUpdate accepts only paths
 * recorded in `staged_`, hashes the file again and closes for good after the first success. `mu_`
 * covers the hand-off and `published_mu_` the remembered time, so a check can run during a
 * hand-off.
 */
#include "update/update_feed.h"

#include <mutex>

#include "core/http_redirect.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/strings.h"
#include "core/time.h"
#include "update/per_user_installer.h"
#include "update/staged_file.h"

namespace tavelund::update {

namespace {

using core::Errorf;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kDefaultManifestTimeout = 20s;
constexpr std::chrono::milliseconds kDefaultPackageTimeout = 600s;

std::string DefaultChannel() {
  // A value of nothing but spaces counts as unset.
  std::string channel(core::TrimSpace(core::GetEnv("VELMORA_EDITOR_UPDATE_CHANNEL")));
  return channel.empty() ? std::string(settings::kReleaseChannel) : channel;
}

}  // namespace

std::string DefaultManifestURL() {
  // A full manifest URL wins and is used as given; an endpoint is only a base to which the path is
  // added.
  std::string url(core::TrimSpace(core::GetEnv("VELMORA_EDITOR_UPDATE_MANIFEST_URL")));
  if (!url.empty()) return url;
  std::string endpoint(core::TrimSpace(core::GetEnv("VELMORA_EDITOR_UPDATE_ENDPOINT")));
  if (!endpoint.empty()) {
    if (endpoint.find("://") == std::string::npos) endpoint = "https://" + endpoint;
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    return endpoint + "/" + std::string(settings::kReleaseBucketFolder) +
           "/editor-test/manifest.json";
  }
  return std::string(settings::kReleaseServerOrigin) +
         "/api/releases/buildtest/manifest?app=editor-test";
}

std::string DefaultPlatform() {
#if defined(__aarch64__)
  // Fixed when the program is built: any target other than aarch64 reports amd64.
  return "linux/arm64";
#else
  return "linux/amd64";
#endif
}

std::string DefaultStagingDir() {
  std::string cache = core::GetEnv("XDG_CACHE_HOME");
  // The base-directory rules ignore a relative XDG_CACHE_HOME.
  if (cache.empty() || cache.front() != '/') {
    // Without HOME the path points below a folder that should not exist, so staging fails instead
    // of landing in the working directory or a shared place.
    const std::string home = core::GetEnv("HOME");
    cache = (home.empty() ? std::string("/nonexistent") : home) + "/.cache";
  }
  return cache + "/tavelund-editor/updates";
}

// Only an unset option takes its default; one set to an empty string stays empty, and an empty
// ManifestURL makes FetchManifest answer ErrFeedNotConfigured. Timeouts and the size limit fall
// back when zero or negative.
UpdateFeed::UpdateFeed(std::string current_version, UpdateFeedOptions options)
    : manifest_url_(options.ManifestURL.value_or(DefaultManifestURL())),
      current_version_(std::move(current_version)),
      min_secure_version_(options.MinSecureVersion.value_or("0.1.0")),
      channel_(options.Channel.value_or(DefaultChannel())),
      platform_(options.Platform.value_or(DefaultPlatform())),
      key_store_(options.KeyStore ? options.KeyStore : DefaultTrustedKeyStore()),
      http_client_(options.HTTPClient ? options.HTTPClient : core::NewCurlHttpClient()),
      package_http_client_(options.PackageHTTPClient),
      manifest_timeout_(options.ManifestTimeout.count() > 0 ? options.ManifestTimeout
                                                            : kDefaultManifestTimeout),
      package_timeout_(options.PackageTimeout.count() > 0 ? options.PackageTimeout
                                                          : kDefaultPackageTimeout),
      package_stall_timeout_(options.PackageStallTimeout.count() > 0 ? options.PackageStallTimeout
                                                                     : kPackageStallTimeout),
      staging_dir_(options.StagingDir.value_or(DefaultStagingDir())),
      installer_runner_(options.installer_runner ? std::move(options.installer_runner)
                                                 : NewPerUserInstallerRunner()),
      max_installer_bytes_(options.max_installer_bytes > 0 ? options.max_installer_bytes
                                                           : kMaxInstallerBytes) {
  // A download that was killed leaves its ".part" file behind; one still running elsewhere holds
  // a lock on it and is left alone.
  RemoveStalePartFiles(staging_dir_);
}

std::unique_ptr<UpdateFeed> NewUpdateFeed(std::string current_version, UpdateFeedOptions options) {
  return std::make_unique<UpdateFeed>(std::move(current_version), std::move(options));
}

// Copies the remembered time under its lock, so verification itself runs unlocked. The key store
// is passed as a plain pointer, so the result must not outlive the feed.
VerifyParams UpdateFeed::VerifyParamsFor() const {
  std::lock_guard lock(published_mu_);
  return {.min_secure_version = min_secure_version_,
          .expected_channel = channel_,
          .expected_platform = platform_,
          .key_store = key_store_.get(),
          .last_known_published_at = last_published_at_};
}

void UpdateFeed::RememberPublishedAt(const std::string& published_at) const {
  // Compared as points in time, not as text, because differing offsets can spell the same moment.
  // Text that does not parse changes nothing.
  core::Result<core::SystemTime> candidate = core::ParseRFC3339(published_at);
  if (!candidate) return;
  std::lock_guard lock(published_mu_);
  core::Result<core::SystemTime> known = core::ParseRFC3339(last_published_at_);
  // The first accepted manifest finds an empty value, which does not parse, and so is kept.
  // Comparing and storing under one lock keeps the newest time when two checks finish together.
  if (!known || *candidate > *known) last_published_at_ = published_at;
}

core::Error UpdateFeed::CheckReleaseAddress(std::string_view url) const {
  const std::string origin = core::HttpOrigin(url);
  // Without the empty test, an address with no origin would match a manifest URL that has none
  // either.
  if (!origin.empty() && (origin == core::HttpOrigin(manifest_url_) ||
                          origin == core::HttpOrigin(settings::kReleaseFilesOrigin))) {
    return {};
  }
  return ErrOutsideReleaseOrigin;
}

core::Result<Manifest> UpdateFeed::FetchManifest(const core::Context& ctx) const {
  if (manifest_url_.empty()) return ErrFeedNotConfigured;
  std::string body;
  bool cut_off = false;
  core::HttpRequest request{.url = manifest_url_,
                            .headers = {{"Accept", "application/json"}},
                            .timeout = manifest_timeout_};
  request.vet_redirect = [this](std::string_view target) { return CheckReleaseAddress(target); };
  // At most kMaxManifestBytes are kept; the rest is not read (and the text then fails to parse).
  request.body_sink = [&](int status, std::string_view piece) -> core::Error {
    // The body of an error page is ignored; the status is reported after the request.
    if (status != 200) return {};
    // The body never grows past the limit, so this cannot wrap. With 1048570 bytes held, room is
    // 6: a 10-byte piece adds 6 and stops the transfer, while a 6-byte piece fits and carries on.
    const std::size_t room = kMaxManifestBytes - body.size();
    body.append(piece.substr(0, room));
    if (piece.size() > room) {
      cut_off = true;
      return core::Error::New("manifest body cut off");
    }
    return {};
  };
  core::Result<core::HttpResponse> response = http_client_->Do(ctx, request);
  // Cutting the body off also makes the request fail. `cut_off` tells that apart from a transport
  // error and lets the shortened text go on to the parser, whose error is then reported.
  if (!response && !cut_off) return Errorf("{}: {}", ErrManifestFetch, response.error());
  if (response && response->status != 200) {
    return Errorf("{}: HTTP status {}", ErrManifestFetch, response->status);
  }
  core::Result<Manifest> manifest = ParseManifest(body);
  if (!manifest) {
    return Errorf("{}: failed to parse manifest: {}", ErrManifestFetch, manifest.error().message());
  }
  return manifest;
}

core::Result<UpdateCheck> UpdateFeed::CheckForUpdates(const core::Context& ctx) const {
  Manifest manifest = TRY(FetchManifest(ctx));
  TRY(VerifyManifest(manifest, VerifyParamsFor()));
  // Must follow verification, or an unsigned manifest dated far ahead could block every genuine
  // one after it. It must also come before the manifest is moved into the result.
  RememberPublishedAt(manifest.PublishedAt);
  UpdateCheck check{.manifest = std::move(manifest), .available = true};
  // With no known current version, any verified manifest counts as available.
  if (!current_version_.empty()) {
    check.available = TRY(CompareVersions(check.manifest.Version, current_version_)) > 0;
  }
  return check;
}

core::Error UpdateFeed::ApplyUpdate(std::string_view installer_path) {
  // Held through hashing and the runner, so a second caller waits and then sees the outcome. A
  // runner that called back into ApplyUpdate on this feed would deadlock.
  std::unique_lock lock(mu_);
  // The runner schedules this process's end; a second hand-off in that time would install again
  // over the first and start a second new editor.
  if (handed_off_) return ErrAlreadyHandedOff;
  // The path must match the recorded one exactly; another spelling of the same file is refused.
  auto staged = staged_.find(installer_path);
  if (staged == staged_.end()) {
    // Only what this feed fetched and checked is ever started: a path from anywhere else (the
    // interface, a stale state) could name any program.
    return Errorf("{}: {} is not an installer this editor downloaded and verified",
                  ErrInstallerFailed, core::Quote(installer_path));
  }
  StagedInstaller installer{.path = staged->first, .manifest = staged->second};
  // The file may have changed on disk since its download, so it is hashed again right before use.
  core::Result<std::string> digest = HashStagedFile(installer.path);
  if (!digest) return Errorf("{}: {}", ErrInstallerFailed, digest.error());
  if (*digest != installer.manifest.SHA256) {
    return Errorf("{}: {}", ErrInstallerFailed,
                  Errorf("{}: {}", ErrChecksumMismatch, kDownloadDiffers));
  }
  core::Error ran = installer_runner_(installer);
  // An error value that tests false means success. After a failure the flag stays clear and the
  // entry stays in `staged_`, so the same installer can be tried again.
  if (!ran) handed_off_ = true;
  return ran;
}

}  // namespace tavelund::update
