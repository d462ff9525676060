// The cryptographic pieces of release verification: Base64 and hex decoding, Ed25519 through
// libsodium, and a streaming SHA-256.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavelund::update {

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

// Standard Base64 with padding, the whole text; none for anything else.
std::optional<std::string> DecodeStandardBase64(std::string_view text);
// Hexadecimal digits of either case, the whole text; none for anything else.
std::optional<std::string> DecodeHex(std::string_view text);
std::string LowerHex(std::string_view bytes);

// Pure Ed25519 (RFC 8032) verification. Refuses keys and signatures of the wrong length,
// small-order public keys and non-canonical signatures.
bool VerifyEd25519(std::string_view public_key, std::string_view message,
                   std::string_view signature);

// SHA-256 fed in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void Update(std::string_view bytes);
  // "sha256:" and 64 lower-case hex digits. Call once.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavelund::update
