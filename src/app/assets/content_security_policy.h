// The Content-Security-Policy of the packed interface: one text for the native window's app://
// scheme and for serve mode's HTTP responses, so both run the page under the same rules.
//
// Only the page's own origin may provide scripts, styles, fonts, images and connections; no
// inline script or style, no eval, no plugins, no <base>, no form posts, no framing by others.
// Images and fonts may also be data: URLs (icon and font subsets some libraries inline). Frames
// only from the loopback preview servers (any port: each project's server gets its own).
#pragma once

#include <string_view>

namespace tavelund::app {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self'; "
    "style-src 'self'; "
    "img-src 'self' data:; "
    "font-src 'self' data:; "
    "connect-src 'self'; "
    "frame-src http://127.0.0.1:*; "
    "object-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'; "
    "frame-ancestors 'none'";

}  // namespace tavelund::app
