// UpdateFeed::DownloadUpdate: the installer streamed into a ".part" file of the private staging
// folder while its size and digest are taken, then renamed into place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/files.h"
#include "update/package_url.h"
#include "update/signature.h"
#include "update/staged_file.h"
#include "update/update_feed.h"

namespace tavelund::update {

namespace {

using core::Errorf;

// The ".part" file: removed when the download does not end in the rename.
class PartFile {
 public:
  PartFile(int dir_fd, std::string name, std::string path)
      : dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {}
  ~PartFile() {
    fd_.Reset();
    if (!kept_) ::unlinkat(dir_fd_, name_.c_str(), 0);
  }

  // A new file only: whatever lies under the name (an older ".part", a planted link) is removed
  // first, and O_EXCL | O_NOFOLLOW make sure the file written is the one just created.
  core::Error Create() {
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    fd_.Reset(::openat(dir_fd_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0600));
    if (!fd_.valid()) return core::PathError("open", path_, errno);
    // Marks the file as in use, so a starting editor's clean-up leaves it alone.
    LockPartFile(fd_.get());
    return {};
  }
  // Empties the file again (another candidate URL starts over).
  core::Error Truncate() {
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      return core::PathError("truncate", path_, errno);
    }
    return {};
  }
  core::Error Write(std::string_view bytes) { return core::WriteAllTo(fd_.get(), bytes, path_); }
  core::Error Close() {
    if (fd_.Close() != 0) return core::PathError("close", path_, errno);
    return {};
  }
  void Keep() { kept_ = true; }

 private:
  int dir_fd_;
  std::string name_;
  std::string path_;
  core::UniqueFd fd_;
  bool kept_ = false;
};

// What the body sink saw of one candidate's answer.
struct Copy {
  bool started = false;  // a 200 answer's body began to arrive
  bool exceeded = false;
  std::int64_t bytes = 0;
  core::Error write_error;
};

const core::Error kStopCopy = core::Error::New("installer body limit reached");

}  // namespace

core::Result<std::string> UpdateFeed::DownloadUpdate(const core::Context& ctx,
                                                     const Manifest& manifest,
                                                     ProgressCallback progress) {
  if (manifest.PackageURL.empty()) {
    return Errorf("{}: manifest packageUrl is required", ErrPackageFetch);
  }
  // Unlike a check, a download is meant to be installed: an older or equal version (an old signed
  // manifest handed in again) would be a downgrade.
  VerifyParams params = VerifyParamsFor();
  params.current_version = current_version_;
  TRY(VerifyManifest(manifest, params));
  RememberPublishedAt(manifest.PublishedAt);

  // The manifest's signature does not cover packageUrl: whoever hands a manifest in could name
  // any address, and what the download then reports would tell them about it.
  if (core::Error outside = CheckReleaseAddress(manifest.PackageURL)) {
    return Errorf("{}: {}", ErrPackageFetch, outside);
  }

  std::unique_lock downloading(download_mu_, std::try_to_lock);
  if (!downloading.owns_lock()) {
    return Errorf("{}: another download is still running", ErrPackageFetch);
  }
  core::Result<core::UniqueFd> dir = OpenStagingDir(staging_dir_);
  if (!dir) return Errorf("failed to create staging dir: {}", dir.error());

  const std::string name = InstallerFileName(manifest.PackageURL, manifest.Version);
  const std::string final_path = staging_dir_ + "/" + name;
  const std::string part_name = name + ".part";
  PartFile part(dir->get(), part_name, final_path + ".part");
  if (core::Error err = part.Create()) return Errorf("failed to create temporary file: {}", err);

  std::vector<std::string> candidates{manifest.PackageURL};
  if (std::string fallback = PublicPackageURL(manifest_url_, manifest.PackageURL);
      fallback != manifest.PackageURL) {
    candidates.push_back(std::move(fallback));
  }
  const std::shared_ptr<core::HttpClient>& client =
      package_http_client_ ? package_http_client_ : http_client_;

  Sha256Stream hash;
  Copy copy;
  core::Error last_failure;
  bool delivered = false;
  for (const std::string& url : candidates) {
    if (copy.started) break;
    if (core::Error outside = CheckReleaseAddress(url)) {
      last_failure = outside;
      continue;
    }
    core::HttpRequest request{.url = url,
                              .timeout = package_timeout_,
                              .stall_timeout = package_stall_timeout_,
                              .vet_redirect = [this](std::string_view target) {
                                return CheckReleaseAddress(target);
                              }};
    request.body_sink = [&](int status, std::string_view piece) -> core::Error {
      if (status != 200) return {};
      copy.started = true;
      // Never more than one byte past the limit is taken, enough to tell that it was passed.
      const std::int64_t room = max_installer_bytes_ + 1 - copy.bytes;
      if (static_cast<std::int64_t>(piece.size()) >= room) {
        copy.bytes += room;
        copy.exceeded = true;
        return kStopCopy;
      }
      if (core::Error err = part.Write(piece)) {
        copy.write_error = err;
        return err;
      }
      hash.Update(piece);
      copy.bytes += static_cast<std::int64_t>(piece.size());
      if (progress) progress(copy.bytes, manifest.Size);
      return {};
    };
    core::Result<core::HttpResponse> response = client->Do(ctx, request);
    if (copy.started) {
      // The body was being copied: its failure (if any) is a copy failure, not a reason to try
      // the next address.
      if (!response && !copy.exceeded) {
        return Errorf("{}: {}", ErrPackageFetch,
                      copy.write_error ? copy.write_error : response.error());
      }
      delivered = true;
      break;
    }
    if (!response) {
      last_failure = response.error();
    } else if (response->status != 200) {
      last_failure = core::Error::New(fmt::format("HTTP status {} from {}", response->status, url));
    } else {
      delivered = true;  // 200 with an empty body
      break;
    }
    if (core::Error err = part.Truncate())
      return Errorf("failed to create temporary file: {}", err);
  }
  if (!delivered) return Errorf("{}: {}", ErrPackageFetch, last_failure);

  if (core::Error err = part.Close()) return Errorf("failed to write installer: {}", err);
  if (copy.exceeded) {
    return Errorf("{}: installer exceeds {} bytes", ErrPackageFetch, max_installer_bytes_);
  }
  if (copy.bytes == 0) return Errorf("{}: installer body was empty", ErrPackageFetch);
  // Neither the body's size nor its digest is told: the caller learns only that it differs.
  if ((manifest.Size > 0 && manifest.Size != copy.bytes) || hash.Finish() != manifest.SHA256) {
    return Errorf("{}: {}", ErrChecksumMismatch, kDownloadDiffers);
  }

  std::unique_lock lock(mu_);
  if (::renameat(dir->get(), part_name.c_str(), dir->get(), name.c_str()) != 0) {
    return Errorf("failed to move installer to final path: {}",
                  core::PathError("rename", final_path, errno));
  }
  part.Keep();
  staged_.insert_or_assign(final_path, manifest);
  return final_path;
}

}  // namespace tavelund::update
