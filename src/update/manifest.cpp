/*
 * Writes and reads the release manifest and keeps the public keys its signatures are checked
 * against. CanonicalSigningBytes yields the bytes a signature covers, while ManifestToJson writes
 * the whole record. DefaultTrustedKeyTexts gathers key texts from settings and environment, and
 * BuildTrustedKeyStore decodes them and fills a KeyStore. The store guards its map with a shared
 * mutex, so lookups may run side by side.
 */
#include "update/manifest.h"

#include <mutex>

#include "core/json_writer.h"
#include "core/paths.h"
#include "core/settings.h"
#include "update/signature.h"

namespace tavelund::update {

std::string Manifest::CanonicalSigningBytes() const {
  json::Writer w;
  w.BeginObject();
  // Names and order are part of what is signed: swapping two entries changes the bytes, and
  // signatures made before no longer match. Empty members are written too.
  const std::pair<std::string_view, const std::string*> members[] = {
      {"schemaVersion", &SchemaVersion},
      {"version", &Version},
      {"minSecureVersion", &MinSecureVersion},
      {"channel", &Channel},
      {"platform", &Platform},
      {"sha256", &SHA256},
      {"keyId", &KeyID},
      {"publishedAt", &PublishedAt}};
  for (const auto& [key, value] : members) {
    w.Key(key);
    w.String(*value);
  }
  w.EndObject();
  return w.Take();
}

core::Result<Manifest> ParseManifest(std::string_view json_text) {
  Manifest manifest;
  if (core::Error err = json::Read(json_text, manifest)) return err;
  return manifest;
}

std::string ManifestToJson(const Manifest& manifest) { return json::Write(manifest); }

core::Error KeyStore::RegisterKey(std::string_view key_id, std::string_view public_key) {
  if (key_id.empty()) return core::Error::New("key ID cannot be empty");
  if (public_key.size() != kEd25519PublicKeyBytes) {
    return core::Error::New("invalid Ed25519 public key length");
  }
  std::unique_lock lock(mu_);
  // Assigning replaces the key of an id registered earlier, where a plain insert would keep the
  // old one.
  keys_.insert_or_assign(std::string(key_id), PublicKey(public_key));
  return {};
}

std::optional<PublicKey> KeyStore::GetKey(std::string_view key_id) const {
  std::shared_lock lock(mu_);
  auto it = keys_.find(key_id);
  if (it == keys_.end()) return std::nullopt;
  // The copy is made while the lock is still held.
  return it->second;
}

std::vector<PublicKey> KeyStore::AllKeys() const {
  std::shared_lock lock(mu_);
  std::vector<PublicKey> keys;
  keys.reserve(keys_.size());
  for (const auto& [id, key] : keys_) keys.push_back(key);
  return keys;
}

namespace {

std::optional<PublicKey> DecodePublicKey(std::string_view base64) {
  std::optional<std::string> bytes = DecodeStandardBase64(base64);
  // Text that is valid Base64 but gives another length, such as 31 bytes, counts as no key.
  if (!bytes || bytes->size() != kEd25519PublicKeyBytes) return std::nullopt;
  return *bytes;
}

}  // namespace

TrustedKeyTexts DefaultTrustedKeyTexts() {
  return {.primary = settings::kReleaseSigningPublicKey,
          .legacy = settings::kLegacyReleaseSigningPublicKey,
          .primary_override = core::GetEnv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY"),
          .extra_key_id = core::GetEnv("VELMORA_EDITOR_SIGNING_KEY_ID")};
}

std::optional<PublicKey> TrustedReleasePublicKey(const TrustedKeyTexts& texts) {
  if (auto key = DecodePublicKey(texts.primary_override)) return key;
  return DecodePublicKey(texts.primary);
}

std::optional<PublicKey> TrustedReleasePublicKey() {
  return TrustedReleasePublicKey(DefaultTrustedKeyTexts());
}

std::shared_ptr<KeyStore> BuildTrustedKeyStore(const TrustedKeyTexts& texts) {
  auto store = std::make_shared<KeyStore>();
  // A key that does not decode is left out: registering zeros in its place would trust a key
  // nobody holds, and its ids then stay untrusted.
  const std::optional<PublicKey> primary = TrustedReleasePublicKey(texts);
  // With a valid override, these ids all get the override, and the built-in primary key is not
  // registered.
  if (primary) {
    for (std::string_view id : {"p1-2026", "primary-release-key", "p1-2026", "admin-2026",
                                "tavelund-2026", "release-2026-v1"}) {
      (void)store->RegisterKey(id, *primary);
    }
  }
  // Does not depend on the primary key: the legacy ids are registered even when no primary key
  // decodes.
  if (auto legacy = DecodePublicKey(texts.legacy)) {
    (void)store->RegisterKey("legacy-p1-2026", *legacy);
    (void)store->RegisterKey("legacy-admin-2026", *legacy);
  }
  // Runs last, so an extra id equal to one registered above ends up with the primary key.
  if (primary && !texts.extra_key_id.empty())
    (void)store->RegisterKey(texts.extra_key_id, *primary);
  return store;
}

std::shared_ptr<KeyStore> DefaultTrustedKeyStore() {
  return BuildTrustedKeyStore(DefaultTrustedKeyTexts());
}

}  // namespace tavelund::update
