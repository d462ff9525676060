// The real update feed behind the module's interface, and the module's registration.
#include <memory>
#include <utility>

#include "core/settings.h"
#include "kernel/registry.h"
#include "modules/upgrade/release_feed.h"
#include "modules/upgrade/upgrade_module.h"
#include "update/update_feed.h"

namespace tavelund::modules::upgrade {

namespace {

// Owns the real feed and forwards each call unchanged, so the module depends on the interface
// alone and tests can put a fake in its place.
class UpdateFeedAdapter final : public ReleaseFeed {
 public:
  explicit UpdateFeedAdapter(std::unique_ptr<update::UpdateFeed> feed) : feed_(std::move(feed)) {}

  core::Result<update::UpdateCheck> CheckForUpdates(const core::Context& ctx) override {
    return feed_->CheckForUpdates(ctx);
  }
  core::Result<std::string> DownloadUpdate(const core::Context& ctx,
                                           const update::Manifest& manifest,
                                           update::ProgressCallback progress) override {
    return feed_->DownloadUpdate(ctx, manifest, std::move(progress));
  }
  core::Error ApplyUpdate(std::string_view installer_path) override {
    return feed_->ApplyUpdate(installer_path);
  }

 private:
  std::unique_ptr<update::UpdateFeed> feed_;
};

}  // namespace

std::unique_ptr<ReleaseFeed> WrapUpdateFeed(std::unique_ptr<update::UpdateFeed> feed) {
  // Null stays null instead of becoming an adapter around nothing: the module tests its feed for
  // null and answers ErrFeedNotInitialized.
  if (!feed) return nullptr;
  return std::make_unique<UpdateFeedAdapter>(std::move(feed));
}

// Passes a factory instead of a finished feed. The module's constructor calls it with the version,
// and Init calls it again if that gave no feed.
void Register() {
  kernel::MustRegister(std::make_shared<Module>(
      std::string(settings::kAppVersion), [](const std::string& version) {
        return WrapUpdateFeed(update::NewUpdateFeed(version));
      }));
}

}  // namespace tavelund::modules::upgrade
