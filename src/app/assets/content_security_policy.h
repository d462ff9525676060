// The security policy the packed interface is served with: its own files only, no inline or
// evaluated scripts, no plug-ins, no framing.
#pragma once

#include <string_view>

namespace tavelund::app {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

}  // namespace tavelund::app
