// Version rules and the verification every manifest passes.
#include <charconv>
#include <cstdint>
#include <limits>

#include "core/strings.h"
#include "core/time.h"
#include "update/manifest.h"
#include "update/signature.h"

namespace tavelund::update {

namespace {

using core::Errorf;
using core::Quote;

// Parts are stored in order of weight, index 0 first, and CompareVersions relies on that order.
struct SemVer {
  std::uint32_t part[3] = {0, 0, 0};
};

// A number without a sign or leading zero that fits 32 bits.
bool ParsePart(std::string_view text, std::uint32_t& out) {
  // A lone "0" passes but "01" does not, so each number has just one accepted spelling.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Digits alone can still overflow: 4294967296 sets ec to result_out_of_range, and the part is
  // refused instead of wrapping.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<SemVer> ParseSemVer(std::string_view text) {
  SemVer v;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) return std::nullopt;
    if (!ParsePart(text.substr(0, dot), v.part[i])) return std::nullopt;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

// Checks the shape only: 7 prefix characters plus 64 lower-case hex digits, 71 in all. Upper case
// is refused because VerifyManifest later compares digests as plain strings.
bool WellFormedDigest(std::string_view text) {
  constexpr std::string_view kPrefix = "sha256:";
  if (!text.starts_with(kPrefix) || text.size() != kPrefix.size() + 64) return false;
  for (char c : text.substr(kPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Works on its own copy. Both sides of the comparison pass through it, so "linux-amd64" equals
// "linux/amd64"; letter case still counts.
std::string NormalisePlatform(std::string text) {
  for (char& c : text) {
    if (c == '-') c = '/';
  }
  return text;
}

// The key id must resolve before the signature is even decoded, so an unknown id gives
// ErrUntrustedKey whatever the signature holds.
core::Error CheckSignature(const Manifest& manifest, const KeyStore& keys) {
  const std::string key_id = manifest.KeyID.empty() ? std::string(kDefaultKeyID) : manifest.KeyID;
  const std::optional<PublicKey> key = keys.GetKey(key_id);
  if (!key || key->size() != kEd25519PublicKeyBytes) {
    return Errorf("{}: keyId {}", ErrUntrustedKey, Quote(manifest.KeyID));
  }
  core::Result<std::string> signature = DecodeSignature(manifest.Signature);
  if (!signature) return Errorf("{}: {}", ErrInvalidSignature, signature.error().message());

  const std::string canonical = manifest.CanonicalSigningBytes();
  if (VerifyEd25519(*key, canonical, *signature)) return {};
  // The signature may cover bytes in which the default id was written out. Those bytes are rebuilt
  // from a copy, as the manifest itself is const.
  if (manifest.KeyID.empty()) {
    Manifest with_default_id = manifest;
    with_default_id.KeyID = kDefaultKeyID;
    if (VerifyEd25519(*key, with_default_id.CanonicalSigningBytes(), *signature)) return {};
  }
  // The key id picks the key tried first, not the sole one accepted. This last attempt uses the
  // bytes as delivered, without the filled-in default id.
  for (const PublicKey& other : keys.AllKeys()) {
    if (VerifyEd25519(other, canonical, *signature)) return {};
  }
  return ErrInvalidSignature;
}

core::Error CheckVersions(const Manifest& manifest, const VerifyParams& params) {
  // Syntax comes before any comparison, so a malformed version is refused even when the caller
  // gives nothing to compare it with.
  if (!ValidSemVer(manifest.Version))
    return Errorf("{}: {}", ErrInvalidSemVer, Quote(manifest.Version));
  if (!manifest.MinSecureVersion.empty() && !ValidSemVer(manifest.MinSecureVersion)) {
    return Errorf("{}: minSecureVersion {}", ErrInvalidSemVer, Quote(manifest.MinSecureVersion));
  }
  if (!params.current_version.empty()) {
    // An unparsable running version, such as "dev", ends the check with ErrInvalidSemVer; only an
    // empty one skips the comparison.
    const int order = TRY(CompareVersions(manifest.Version, params.current_version));
    if (order <= 0) {
      return Errorf("{}: candidate {} <= current {}", ErrDowngrade, manifest.Version,
                    params.current_version);
    }
  }
  if (params.min_secure_version.empty()) return {};
  const std::string& floor = params.min_secure_version;
  if (TRY(CompareVersions(manifest.Version, floor)) < 0) {
    return Errorf("{}: candidate {} < minSecureVersion {}", ErrBelowMinSecure, manifest.Version,
                  floor);
  }
  if (manifest.MinSecureVersion.empty()) return {};
  if (TRY(CompareVersions(manifest.Version, manifest.MinSecureVersion)) < 0) {
    return Errorf("{}: candidate {} < manifest minSecureVersion {}", ErrBelowMinSecure,
                  manifest.Version, manifest.MinSecureVersion);
  }
  // Reached only when both minimums are set. The manifest may keep or raise the caller's floor but
  // not lower it: 0.0.9 against 0.1.0 compares as -1.
  if (TRY(CompareVersions(manifest.MinSecureVersion, floor)) < 0) {
    return Errorf("{}: manifest minimum decreased", ErrBelowMinSecure);
  }
  return {};
}

core::Error CheckPublishedAt(const Manifest& manifest, const VerifyParams& params) {
  if (manifest.PublishedAt.empty()) return Errorf("{}: empty publishedAt", ErrFreezeAttack);
  core::Result<core::SystemTime> published = core::ParseRFC3339(manifest.PublishedAt);
  if (!published) {
    return Errorf("{}: invalid publishedAt format: {}", ErrFreezeAttack,
                  published.error().message());
  }
  if (params.last_known_published_at.empty()) return {};
  core::Result<core::SystemTime> last_known = core::ParseRFC3339(params.last_known_published_at);
  // Instants are compared, not text: 09:00+09:00 and 00:00Z on the same day are equal and pass. A
  // last known time that does not parse skips the comparison.
  if (last_known && *published < *last_known) {
    return Errorf("{}: candidate publishedAt {} < last known {}", ErrFreezeAttack,
                  manifest.PublishedAt, params.last_known_published_at);
  }
  return {};
}

}  // namespace

bool ValidSemVer(std::string_view text) { return ParseSemVer(text).has_value(); }

// Parts compare as numbers, so 0.1.10 is newer than 0.1.9. `a` is parsed first and is the one
// named when both are invalid.
core::Result<int> CompareVersions(std::string_view a, std::string_view b) {
  const std::optional<SemVer> va = ParseSemVer(a);
  if (!va) return Errorf("{}: {}", ErrInvalidSemVer, Quote(a));
  const std::optional<SemVer> vb = ParseSemVer(b);
  if (!vb) return Errorf("{}: {}", ErrInvalidSemVer, Quote(b));
  for (int i = 0; i < 3; ++i) {
    if (va->part[i] != vb->part[i]) return va->part[i] < vb->part[i] ? -1 : 1;
  }
  return 0;
}

// The first failure returns. With the signature checked first, a Version altered after signing is
// reported as a bad signature before its value is judged.
core::Error VerifyManifest(const Manifest& manifest, const VerifyParams& params) {
  if (params.key_store == nullptr) return ErrUntrustedKey;
  TRY(CheckSignature(manifest, *params.key_store));

  // The emptiness test keeps an unset expected channel from matching a manifest whose channel is
  // empty too.
  if (params.expected_channel.empty() || params.expected_channel != manifest.Channel) {
    return Errorf("{}: manifest has {}, current channel is {}", ErrChannelMismatch,
                  Quote(manifest.Channel), Quote(params.expected_channel));
  }
  if (params.expected_platform.empty() || manifest.Platform.empty()) return ErrPlatformMismatch;
  if (NormalisePlatform(manifest.Platform) != NormalisePlatform(params.expected_platform)) {
    return Errorf("{}: manifest has {}, current platform is {}", ErrPlatformMismatch,
                  Quote(manifest.Platform), Quote(params.expected_platform));
  }
  TRY(CheckVersions(manifest, params));
  TRY(CheckPublishedAt(manifest, params));
  if (!WellFormedDigest(manifest.SHA256)) {
    return Errorf("{}: invalid sha256 pattern {}", ErrChecksumMismatch, Quote(manifest.SHA256));
  }
  // A digest supplied by the caller wins, and the payload is then not hashed. It must carry the
  // "sha256:" prefix, because the whole strings are compared.
  if (params.payload != nullptr || !params.payload_sha256.empty()) {
    const std::string actual =
        !params.payload_sha256.empty() ? params.payload_sha256 : CalculateSHA256(*params.payload);
    if (actual != manifest.SHA256) {
      return Errorf("{}: expected {}, got {}", ErrChecksumMismatch, manifest.SHA256, actual);
    }
  }
  return {};
}

}  // namespace tavelund::update
