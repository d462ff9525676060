// The script put into every page before the page's own scripts: `window.tavelund`, whose calls
// cross to the back end through the "tavelund" message handler and come back as promises.
//
// Its source is frontend/src/bridge/window-bridge.js, where the interface's tooling type-checks
// and tests it beside the serve-mode bridge; the build embeds that file as it is
// (embed_script.cmake writes the definition of BridgeScript).
#pragma once

#include <string_view>

namespace tavelund::platform::gtk {

inline constexpr std::string_view kBridgeHandlerName = "tavelund";

// The script's text.
std::string_view BridgeScript();

}  // namespace tavelund::platform::gtk
