// Ed25519 keys of the simulator (release manifests, deployment attestations) and the encodings
// around them. A key is generated at start unless a seed file is named; the private half never
// leaves the process.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tavelund::sim {

class SigningKey {
 public:
  // A fresh key from the system's random source.
  static SigningKey Generate();
  // A key from a file holding its 32-byte seed in standard Base64 (surrounding white space is
  // ignored). Refuses a file other users may read: the seed is a private key.
  static core::Result<SigningKey> Load(const std::filesystem::path& seed_file);

  // The 64-byte signature of `message`.
  std::string Sign(std::string_view message) const;
  // The 32-byte public key in standard Base64 (44 characters).
  std::string PublicKeyBase64() const;
  const std::array<unsigned char, 32>& public_key() const { return public_key_; }

 private:
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

// URL-safe Base64 without padding.
std::string Base64Url(std::string_view bytes);
core::Result<std::string> DecodeBase64Url(std::string_view text);
// `bytes` as lower-case hexadecimal.
std::string Hex(std::string_view bytes);
// SHA-256 of `bytes`: the 32 raw bytes, or 64 lower-case hexadecimal digits.
std::string Sha256(std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);
// A random text of `bytes` random bytes in URL-safe Base64, after `prefix`.
std::string RandomToken(std::string_view prefix, std::size_t bytes);

}  // namespace tavelund::sim
