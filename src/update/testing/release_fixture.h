// Test helpers for self-update: a signing key made from a fixed seed, signed manifests, and
// per-user archives built in memory (tar + gzip) with whatever entries a test needs, hostile ones
// included.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "update/manifest.h"

namespace tavelund::update::testing {

class TestSigningKey {
 public:
  explicit TestSigningKey(unsigned char seed_byte);
  const std::string& public_key() const { return public_key_; }
  std::string PublicKeyBase64() const;
  // Fills keyId (when empty: kept empty) and the Base64 signature over the canonical bytes.
  void Sign(Manifest& manifest) const;
  std::string SignBytes(std::string_view message) const;

 private:
  std::string public_key_;
  std::string secret_key_;
};

// A key store trusting `key` under "p1-2026" (and nothing else).
std::shared_ptr<KeyStore> StoreTrusting(const TestSigningKey& key);

// A valid, signed manifest for `installer`: version 0.1.97, channel buildtest, platform
// linux/amd64, published now, size and digest of the installer, key id p1-2026.
Manifest SignedManifest(const TestSigningKey& key, std::string_view installer,
                        std::string package_url = "https://releases.example/downloads/pkg.tar.gz");

struct TarEntry {
  std::string name;
  char type = '0';      // '0' file, '5' folder, '2' symbolic link, '1' hard link, '3', '6' ...
  std::string content;  // file content
  std::string link;     // link target
  std::uint32_t mode = 0644;
};

// The tar stream (ustar headers; names over 100 bytes as GNU long-name records) and its gzip.
std::string TarBytes(const std::vector<TarEntry>& entries);
std::string Gzip(std::string_view bytes);

// The per-user archive scripts/package makes, for `version`, whose program is a script that
// answers --version with `reported_version` (default: `version`).
std::string PerUserArchive(std::string_view version, std::string_view reported_version = {});

}  // namespace tavelund::update::testing
