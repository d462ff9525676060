// Standard Base64 (RFC 4648, with padding) of a byte string.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::core {

// `bytes` in standard Base64 with "=" padding; "" for no bytes.
std::string Base64Encode(std::string_view bytes);

}  // namespace tavelund::core
