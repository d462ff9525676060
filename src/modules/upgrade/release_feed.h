// What the upgrade module needs of the update feed, as an interface: the module's state machine
// is tested against a fake, and the real feed is wrapped once at registration.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "update/manifest.h"
#include "update/update_feed.h"

namespace tavelund::modules::upgrade {

class ReleaseFeed {
 public:
  virtual ~ReleaseFeed() = default;

  // The release server's manifest, verified, and whether it is newer than the running version.
  virtual core::Result<update::UpdateCheck> CheckForUpdates(const core::Context& ctx) = 0;
  // Verifies `manifest`, downloads its installer into the staging folder (reporting progress)
  // and returns the staged file's path.
  virtual core::Result<std::string> DownloadUpdate(const core::Context& ctx,
                                                   const update::Manifest& manifest,
                                                   update::ProgressCallback progress) = 0;
  // Hands a file this feed staged to the installer; anything else is refused.
  virtual core::Error ApplyUpdate(std::string_view installer_path) = 0;
};

// The real feed behind the interface.
std::unique_ptr<ReleaseFeed> WrapUpdateFeed(std::unique_ptr<update::UpdateFeed> feed);

}  // namespace tavelund::modules::upgrade
