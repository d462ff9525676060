/*
 * Fills a fixed buffer from the kernel and spells it as hex, two digits per byte.
 */
#include "app/serve/launch_token.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace tavelund::app::serve {

core::Result<std::string> NewLaunchToken() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from the bytes already filled.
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
    // High half first: 0x3f becomes 3f.
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xf]);
  }
  return token;
}

}  // namespace tavelund::app::serve
