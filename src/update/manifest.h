// The signed release manifest: the record, the exact bytes its Ed25519 signature covers, the
// store of trusted public keys, the version rules and the verification every manifest and every
// downloaded installer passes before anything is installed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace tavelund::update {

inline const core::Error ErrInvalidSemVer = core::Error::Sentinel("ErrInvalidSemVer", "invalid semantic version");
inline const core::Error ErrUntrustedKey =
    core::Error::Sentinel("ErrUntrustedKey", "unregistered or untrusted signing key id");
inline const core::Error ErrInvalidSignature = core::Error::Sentinel("ErrInvalidSignature", "invalid Ed25519 signature");
inline const core::Error ErrChannelMismatch = core::Error::Sentinel("ErrChannelMismatch", "release channel mismatch");
inline const core::Error ErrPlatformMismatch = core::Error::Sentinel("ErrPlatformMismatch", "platform architecture mismatch");
inline const core::Error ErrDowngrade =
    core::Error::Sentinel("ErrDowngrade", "downgrade rejected: candidate version is not newer than current");
inline const core::Error ErrBelowMinSecure =
    core::Error::Sentinel("ErrBelowMinSecure", "candidate version is below minimum secure version");
inline const core::Error ErrFreezeAttack =
    core::Error::Sentinel("ErrFreezeAttack", "freeze attack detected: candidate timestamp is stale");
inline const core::Error ErrChecksumMismatch = core::Error::Sentinel("ErrChecksumMismatch", "payload sha256 checksum mismatch");

// The key id a manifest without one is checked under.
inline constexpr std::string_view kDefaultKeyID = "p1-2026";

// The release manifest as published. Unknown keys are ignored when reading.
struct Manifest {
  std::string SchemaVersion;
  std::string Version;           // major.minor.patch
  std::string MinSecureVersion;  // may be empty
  std::string Channel;
  std::string Platform;      // "linux/amd64"; "-" counts as "/"
  std::string SHA256;        // "sha256:" and 64 lower-case hex digits
  std::string KeyID;         // may be empty
  std::string Signature;     // not signed itself
  std::string PublishedAt;   // RFC 3339
  std::string PackageURL;    // omitted when empty; not signed
  std::int64_t Size = 0;     // omitted when 0 (unknown); not signed
  std::string ReleaseNotes;  // omitted when empty; not signed

  // The compact JSON object of the eight signed members (schemaVersion, version,
  // minSecureVersion, channel, platform, sha256, keyId, publishedAt), all present, in that order,
  // escaped by our JSON writer. The signature covers exactly these bytes.
  std::string CanonicalSigningBytes() const;

  bool operator==(const Manifest&) const = default;
};

constexpr auto JsonFields(std::type_identity<Manifest>) {
  return std::tuple{json::Field("schemaVersion", &Manifest::SchemaVersion),
                    json::Field("version", &Manifest::Version),
                    json::Field("minSecureVersion", &Manifest::MinSecureVersion),
                    json::Field("channel", &Manifest::Channel),
                    json::Field("platform", &Manifest::Platform),
                    json::Field("sha256", &Manifest::SHA256),
                    json::Field("keyId", &Manifest::KeyID),
                    json::Field("signature", &Manifest::Signature),
                    json::Field("publishedAt", &Manifest::PublishedAt),
                    json::OmitEmpty("packageUrl", &Manifest::PackageURL),
                    json::OmitEmpty("size", &Manifest::Size),
                    json::OmitEmpty("releaseNotes", &Manifest::ReleaseNotes)};
}

// Reads a manifest leniently (unknown keys ignored); the reader's error for text that is not a
// manifest object.
core::Result<Manifest> ParseManifest(std::string_view json_text);
// The manifest as compact JSON, keys in the order above.
std::string ManifestToJson(const Manifest& manifest);

// Raw bytes of an Ed25519 public key (32 bytes once registered).
using PublicKey = std::string;

// Trusted public keys by key id. Every method takes the lock (write for RegisterKey, read for
// the others) and hands out copies, so any thread may read.
class KeyStore {
 public:
  // "key ID cannot be empty"; "invalid Ed25519 public key length" unless 32 bytes; otherwise
  // stores a copy, replacing an entry of the same id.
  core::Error RegisterKey(std::string_view key_id, std::string_view public_key);
  // A copy of the key under `key_id`, or none.
  std::optional<PublicKey> GetKey(std::string_view key_id) const;
  // Copies of all keys, one per id (a key under several ids appears several times), no order.
  std::vector<PublicKey> AllKeys() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, PublicKey, std::less<>> keys_;
};

// The texts the trusted key store is built from: the built-in Base64 keys and the environment.
struct TrustedKeyTexts {
  std::string_view primary;      // built-in primary release key (Base64, 44 characters)
  std::string_view legacy;       // built-in legacy key (Base64)
  std::string primary_override;  // VELMORA_EDITOR_SIGNING_PUBLIC_KEY
  std::string extra_key_id;      // VELMORA_EDITOR_SIGNING_KEY_ID
};

// The texts from settings.h and the environment.
TrustedKeyTexts DefaultTrustedKeyTexts();

// The primary key: the override when it decodes to exactly 32 bytes, else the built-in one when
// it does; none otherwise (a key that does not decode is never trusted, not even as zeros).
std::optional<PublicKey> TrustedReleasePublicKey(const TrustedKeyTexts& texts);
std::optional<PublicKey> TrustedReleasePublicKey();

// The primary key under "p1-2026", "primary-release-key", "p1-2026", "admin-2026",
// "tavelund-2026", "release-2026-v1"; the legacy key (when it decodes to 32 bytes) under
// "legacy-p1-2026", "legacy-admin-2026"; the primary key under the extra id when one is given.
// Without a usable primary key its ids stay unregistered.
std::shared_ptr<KeyStore> BuildTrustedKeyStore(const TrustedKeyTexts& texts);
std::shared_ptr<KeyStore> DefaultTrustedKeyStore();

// "MAJOR.MINOR.PATCH", no leading zeros, no prefix or suffix, each number within 32 bits.
bool ValidSemVer(std::string_view text);

// -1, 0 or 1. "invalid semantic version: \"a\"" (ErrInvalidSemVer) for an invalid `a`, then `b`.
core::Result<int> CompareVersions(std::string_view a, std::string_view b);

// The 64 signature bytes: a 64-character text as it is, else standard Base64, else hexadecimal;
// "invalid signature encoding or length (N)" otherwise.
core::Result<std::string> DecodeSignature(std::string_view text);

// "sha256:" and the 64 lower-case hex digits of the SHA-256 of `bytes`.
std::string CalculateSHA256(std::string_view bytes);

// The inputs of VerifyManifest besides the manifest. Empty optional texts mean "not given".
struct VerifyParams {
  const std::string* payload = nullptr;  // the installer's bytes, when checked
  std::string current_version;           // the running version
  std::string min_secure_version;        // the caller's minimum secure version
  std::string expected_channel;          // empty refuses every manifest
  std::string expected_platform;
  const KeyStore* key_store = nullptr;
  std::string last_known_published_at;
  // The digest of the payload when the caller streamed it already ("sha256:..."); used instead
  // of `payload` when set.
  std::string payload_sha256;
};

// Checks, in order: key id trusted, signature decodes, signature verifies (with the key-id and
// any-key fallbacks), channel, platform, version, manifest minimum, not a downgrade, not below
// the minimums, publishedAt fresh, digest well formed, payload digest. The first failure is
// returned, wrapping one of the sentinels above; success otherwise.
core::Error VerifyManifest(const Manifest& manifest, const VerifyParams& params);

}  // namespace tavelund::update
