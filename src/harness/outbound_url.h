// Whether the back end may call an address: HTTPS only, no private or loopback IP literals, and
// a host on the policy's allowed suffix list. Only the address is judged; no name is resolved.
#pragma once

#include <string_view>

#include "core/error.h"

namespace tavelund::harness {

// Success when `url` may be called; otherwise an error with the Korean message to show:
// blank, unparsable (wrapping the parse error), not https, no host, a private or loopback IP
// literal, or a host outside the allowed suffixes (matched on a label boundary, ignoring case).
core::Error ValidateOutboundURL(std::string_view url);

}  // namespace tavelund::harness
