/*
 * Makes the bridge's secret, writes it into the page script and compares what a call brings back
 * with it.
 */
#include "platform/bridge_token.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tavelund::platform {

core::Result<std::string> NewBridgeToken() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted by a signal or return fewer bytes than asked, so the loop
  // continues from what is already filled.
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return core::Error::New(fmt::format("getrandom: {}", std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: the byte 0xa3 becomes "a3".
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xf]);
  }
  return token;
}

bool SameBridgeToken(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // Differences are gathered without leaving early, so the time does not tell where the first
    // one is; '3' against '2' leaves 1.
    differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return differ == 0;
}

std::string WithBridgeToken(std::string_view script, std::string_view token) {
  static constexpr std::string_view kPlaceholder = "__TAVELUND_BRIDGE_TOKEN__";
  std::string out;
  out.reserve(script.size() + token.size());
  std::size_t from = 0;
  for (std::size_t at = script.find(kPlaceholder); at != std::string_view::npos;
       at = script.find(kPlaceholder, from)) {
    out.append(script.substr(from, at - from)).append(token);
    // The search goes on in the script, past the placeholder, so inserted tokens are never scanned
    // again.
    from = at + kPlaceholder.size();
  }
  out.append(script.substr(from));
  return out;
}

}  // namespace tavelund::platform
