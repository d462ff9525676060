#include "core/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace tavelund::core {

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // EVP_EncodeBlock takes an int length; callers here hand it files of a few MiB, but feed it in
  // whole 3-byte groups so any size is encoded in one piece.
  constexpr std::size_t kChunk = (INT_MAX / 4 / 3) * 3;
  out.reserve((bytes.size() + 2) / 3 * 4);
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kChunk);
    std::string block((n + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(n));
    out.append(block.data(), static_cast<std::size_t>(written));
    bytes.remove_prefix(n);
  }
  return out;
}

}  // namespace tavelund::core
