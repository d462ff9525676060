// Which addresses the web view may show. Only the packed interface's own origin is shown; web
// links leave for the system browser; everything else is refused.
#pragma once

#include <string_view>

namespace tavelund::platform {

// The packed interface's origin and first page.
inline constexpr std::string_view kInterfaceScheme = "app";
inline constexpr std::string_view kInterfaceHost = "main";
inline constexpr std::string_view kInterfaceStartUrl = "app://main/index.html";

enum class NavigationDecision { kAllow, kOpenInBrowser, kRefuse };

// kAllow for the interface's origin and for a loopback preview address (never in a new window),
// kOpenInBrowser for other http and https addresses, kRefuse for anything else.
NavigationDecision DecideNavigation(std::string_view url, bool new_window);

// Whether `url` is an http or https address with a host, the only kind handed to the system
// browser: anything else (files, other schemes, option-like text) could make the opener run or
// open something other than a web page.
bool IsWebUrl(std::string_view url);

// Whether `url` is a project preview on this machine: http://127.0.0.1:PORT/… or
// http://localhost:PORT/… (no user part, nothing else before the path).
bool IsLoopbackPreviewUrl(std::string_view url);

// Whether `url` lies on the interface's own origin (app://main).
bool IsInterfaceUrl(std::string_view url);

}  // namespace tavelund::platform
