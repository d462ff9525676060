/*
 * Builds what the window host needs before it runs. The options carry the title, the data folder,
 * a lookup into the packed assets and the security policy; the callbacks forward window events and
 * bridge calls to one App, held by reference.
 */
#include "app/window/window_setup.h"

#include <fmt/format.h>

#include "app/assets/content_security_policy.h"
#include "app/assets/packed_assets.h"
#include "app/bridge_dispatch.h"
#include "core/paths.h"
#include "core/settings.h"

namespace tavelund::app {

std::string WindowTitle() {
  return fmt::format("타벨룬드 에디터 v{} (테스트)", settings::kAppVersion);
}

std::filesystem::path WebViewDataDir() {
  return core::LocalAppDataDir() / "TavelundEditorTest" / "WebView2";
}

std::filesystem::path TrayIconDir() {
  return core::LocalAppDataDir() / "TavelundEditorTest" / "TrayIcon";
}

platform::WebHostOptions MakeWindowOptions() {
  platform::WebHostOptions options;
  // Sizes and the frame, transparency and theme flags are not set here, so they keep the defaults
  // of WebHostOptions.
  options.title = WindowTitle();
  options.data_dir = WebViewDataDir();
  options.assets = [](std::string_view path) -> std::optional<platform::Asset> {
    const PackedAsset* asset = FindPackedAsset(path);
    // A path that was not packed gives an empty optional, not an empty asset.
    if (asset == nullptr) return std::nullopt;
    return platform::Asset{asset->mime_type, asset->bytes};
  };
  options.content_security_policy = std::string(kContentSecurityPolicy);
  return options;
}

platform::WebHostCallbacks MakeWindowCallbacks(App& app) {
  platform::WebHostCallbacks callbacks;
  callbacks.startup = [&app](const core::Context& ctx) { app.Startup(ctx); };
  callbacks.before_close = [&app](const core::Context& ctx) { return app.BeforeClose(ctx); };
  callbacks.shutdown = [&app](const core::Context& ctx) { app.Shutdown(ctx); };
  callbacks.bridge = [&app](const platform::BridgeCall& call) {
    return AnswerBridgeCall(app, call);
  };
  return callbacks;
}

}  // namespace tavelund::app
