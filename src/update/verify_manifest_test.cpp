/*
 * Runs VerifyManifest on manifests signed with test keys and checks the resulting error, often
 * down to its exact text. The tests start from a manifest and parameters that pass together, then
 * alter one or the other. Where a signed field changes and a later check is the target, the
 * manifest is signed again, since the signature check would otherwise answer first. A table walks
 * the refusals in the order VerifyManifest makes its checks, and the other tests cover digest
 * messages, key fallbacks, signature encodings and optional inputs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/base64.h"
#include "support/error_matchers.h"
#include "update/manifest.h"
#include "update/signature.h"
#include "update/testing/release_fixture.h"

namespace tavelund::update {
namespace {

using test_support::IsError;
using test_support::IsOk;

// Registers two of its three keys. The data members are initialised before the constructor body
// runs, which matters because Base() reads payload_ and primary_ there.
class VerifyManifestTest : public ::testing::Test {
 protected:
  VerifyManifestTest() {
    (void)keys_.RegisterKey("p1-2026", primary_.public_key());
    (void)keys_.RegisterKey("legacy-p1-2026", legacy_.public_key());
    manifest_ = Base();
  }

  Manifest Base() const {
    Manifest m{.SchemaVersion = "1",
               .Version = "0.1.97",
               .MinSecureVersion = "0.1.0",
               .Channel = "buildtest",
               .Platform = "linux/amd64",
               .SHA256 = CalculateSHA256(payload_),
               .KeyID = "p1-2026",
               .PublishedAt = "2026-12-15T09:00:00+09:00",
               .PackageURL = "https://x/p.tar.gz",
               .Size = static_cast<std::int64_t>(payload_.size())};
    // Signing comes last because the signature covers fields set above; a Version changed after
    // this point no longer verifies.
    primary_.Sign(m);
    return m;
  }

  // The running version is one step below the manifest's 0.1.97, so the downgrade check passes.
  // Payload, payload digest and last known time stay unset, which skips their comparisons. The
  // result points at this fixture's keys_ and must not outlive it.
  VerifyParams Params() const {
    return {.current_version = "0.1.96",
            .min_secure_version = "0.1.0",
            .expected_channel = "buildtest",
            .expected_platform = "linux/amd64",
            .key_store = &keys_};
  }

  const std::string payload_ = "installer bytes";
  // stranger_ is never registered, so even the pass over all keys in CheckSignature cannot accept
  // what it signs.
  testing::TestSigningKey primary_{1}, legacy_{2}, stranger_{3};
  KeyStore keys_;
  Manifest manifest_;
};

TEST_F(VerifyManifestTest, AcceptsAWellSignedManifestWithItsPayload) {
  VerifyParams params = Params();
  // Base() hashed this same payload_, so the digests agree. Without this line only the digest's
  // shape would be checked.
  params.payload = &payload_;
  params.last_known_published_at = "2026-12-15T00:00:00Z";  // the same instant is not stale
  EXPECT_THAT(VerifyManifest(manifest_, params), IsOk());
}

// The Part's refusals, each with the sentinel it wraps and its exact text; the first failing
// check decides.
TEST_F(VerifyManifestTest, RefusalsInOrder) {
  // One row of the table: `change` edits a fresh manifest and fresh parameters before they are
  // verified.
  struct Case {
    const char* name;
    std::function<void(Manifest&, VerifyParams&)> change;
    bool resign;  // sign again after the change (so only the change itself is judged)
    const core::Error& sentinel;
    // Empty means that only the sentinel is checked. The digest rows use this, and
    // DigestMessagesNameBothSides compares the texts instead.
    std::string message;
  };
  // Declared ahead of the table because the last row captures it by reference and hands its
  // address to the parameters.
  const std::string bad_payload = "other bytes";
  const Case cases[] = {
      {"no key store", [](Manifest&, VerifyParams& p) { p.key_store = nullptr; }, false,
       ErrUntrustedKey, "unregistered or untrusted signing key id"},
      {"unregistered key id, whatever the signature",
       [](Manifest& m, VerifyParams&) {
         // The id and the signature are both bad here; getting ErrUntrustedKey shows that the key
         // lookup comes before decoding.
         m.KeyID = "someone";
         m.Signature = "x";
       },
       false, ErrUntrustedKey, "unregistered or untrusted signing key id: keyId \"someone\""},
      {"signature not decodable", [](Manifest& m, VerifyParams&) { m.Signature = "abc"; }, false,
       ErrInvalidSignature, "invalid Ed25519 signature: invalid signature encoding or length (3)"},
      {"signed by an untrusted key", [this](Manifest& m, VerifyParams&) { stranger_.Sign(m); },
       false, ErrInvalidSignature, "invalid Ed25519 signature"},
      {"64 characters taken as raw bytes",
       [](Manifest& m, VerifyParams&) { m.Signature = std::string(64, 'A'); }, false,
       ErrInvalidSignature, "invalid Ed25519 signature"},
      {"version changed after signing", [](Manifest& m, VerifyParams&) { m.Version = "0.1.98"; },
       false, ErrInvalidSignature, "invalid Ed25519 signature"},
      {"blank added to publishedAt", [](Manifest& m, VerifyParams&) { m.PublishedAt += " "; },
       false, ErrInvalidSignature, "invalid Ed25519 signature"},
      {"digest changed after signing",
       [](Manifest& m, VerifyParams&) { m.SHA256 = CalculateSHA256("evil"); }, false,
       ErrInvalidSignature, "invalid Ed25519 signature"},
      {"empty expected channel", [](Manifest&, VerifyParams& p) { p.expected_channel = ""; }, false,
       ErrChannelMismatch,
       "release channel mismatch: manifest has \"buildtest\", current channel is \"\""},
      {"other channel", [](Manifest& m, VerifyParams&) { m.Channel = "stable"; }, true,
       ErrChannelMismatch,
       "release channel mismatch: manifest has \"stable\", current channel is \"buildtest\""},
      {"empty platform", [](Manifest& m, VerifyParams&) { m.Platform = ""; }, true,
       ErrPlatformMismatch, "platform architecture mismatch"},
      {"other platform", [](Manifest& m, VerifyParams&) { m.Platform = "windows/amd64"; }, true,
       ErrPlatformMismatch,
       "platform architecture mismatch: manifest has \"windows/amd64\", current platform is "
       "\"linux/amd64\""},
      {"invalid version", [](Manifest& m, VerifyParams&) { m.Version = "v0.1.97"; }, true,
       ErrInvalidSemVer, "invalid semantic version: \"v0.1.97\""},
      {"invalid manifest minimum", [](Manifest& m, VerifyParams&) { m.MinSecureVersion = "0.1"; },
       true, ErrInvalidSemVer, "invalid semantic version: minSecureVersion \"0.1\""},
      {"same version as running", [](Manifest& m, VerifyParams&) { m.Version = "0.1.96"; }, true,
       ErrDowngrade,
       "downgrade rejected: candidate version is not newer than current: candidate 0.1.96 <= "
       "current 0.1.96"},
      {"older version", [](Manifest& m, VerifyParams&) { m.Version = "0.1.9"; }, true, ErrDowngrade,
       "downgrade rejected: candidate version is not newer than current: candidate 0.1.9 <= "
       "current 0.1.96"},
      {"invalid running version", [](Manifest&, VerifyParams& p) { p.current_version = "dev"; },
       false, ErrInvalidSemVer, "invalid semantic version: \"dev\""},
      {"below the caller's minimum",
       [](Manifest& m, VerifyParams& p) {
         p.current_version = "";
         // 0.1.97 is below 0.2.0 because the second part decides, 1 against 2, and the larger 97
         // is never looked at.
         p.min_secure_version = "0.2.0";
         m.MinSecureVersion = "";
       },
       true, ErrBelowMinSecure,
       "candidate version is below minimum secure version: candidate 0.1.97 < minSecureVersion "
       "0.2.0"},
      {"below the manifest's own minimum",
       [](Manifest& m, VerifyParams&) { m.MinSecureVersion = "0.1.98"; }, true, ErrBelowMinSecure,
       "candidate version is below minimum secure version: candidate 0.1.97 < manifest "
       "minSecureVersion 0.1.98"},
      {"manifest minimum decreased",
       [](Manifest& m, VerifyParams&) { m.MinSecureVersion = "0.0.9"; }, true, ErrBelowMinSecure,
       "candidate version is below minimum secure version: manifest minimum decreased"},
      {"empty publishedAt", [](Manifest& m, VerifyParams&) { m.PublishedAt = ""; }, true,
       ErrFreezeAttack, "freeze attack detected: candidate timestamp is stale: empty publishedAt"},
      {"stale publishedAt",
       [](Manifest&, VerifyParams& p) { p.last_known_published_at = "2026-12-15T00:00:01Z"; },
       false, ErrFreezeAttack,
       "freeze attack detected: candidate timestamp is stale: candidate publishedAt "
       "2026-12-15T09:00:00+09:00 < last known 2026-12-15T00:00:01Z"},
      {"upper-case digest",
       [this](Manifest& m, VerifyParams&) {
         std::string upper = CalculateSHA256(payload_);
         // Subtracting 32 turns an ASCII letter from a to f into its capital. The 'a' of the
         // prefix changes as well, giving "shA256:".
         for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
         // Drops the 7 altered prefix characters and writes the proper prefix back, so the row
         // tests the case of the hex digits alone.
         m.SHA256 = "sha256:" + upper.substr(7);
       },
       true, ErrChecksumMismatch, ""},
      {"payload swapped", [&bad_payload](Manifest&, VerifyParams& p) { p.payload = &bad_payload; },
       false, ErrChecksumMismatch, ""},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so that no change leaks into the next one.
    Manifest m = Base();
    VerifyParams p = Params();
    c.change(m, p);
    // Must follow the change. Signed earlier, a row that edits the version would stop at the
    // signature check and never reach the version rules.
    if (c.resign) primary_.Sign(m);
    core::Error err = VerifyManifest(m, p);
    EXPECT_THAT(err, IsError(c.sentinel)) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(err.message(), c.message) << c.name;
    }
  }
}

TEST_F(VerifyManifestTest, DigestMessagesNameBothSides) {
  Manifest m = Base();
  // 63 plus 1 gives the required 64 characters, so the length test passes and the single capital
  // at the end causes the refusal.
  m.SHA256 = "sha256:" + std::string(63, 'a') + "A";
  primary_.Sign(m);
  // No payload is given, which shows that the digest's shape is judged even when there is nothing
  // to compare it with.
  EXPECT_EQ(VerifyManifest(m, Params()).message(),
            "payload sha256 checksum mismatch: invalid sha256 pattern \"" + m.SHA256 + "\"");
  const std::string other = "other";
  VerifyParams p = Params();
  p.payload = &other;
  // "expected" is the digest from the manifest and "got" the one computed from the payload;
  // swapping them would mislead whoever reads the error.
  EXPECT_EQ(VerifyManifest(Base(), p).message(), "payload sha256 checksum mismatch: expected " +
                                                     CalculateSHA256(payload_) + ", got " +
                                                     CalculateSHA256(other));
}

TEST_F(VerifyManifestTest, KeyIdFallbacks) {
  // An empty key id is checked with the "p1-2026" key, over the bytes as they are ...
  Manifest empty_id = Base();
  // Cleared before signing, so the signature covers the empty id and the first attempt in
  // CheckSignature succeeds.
  empty_id.KeyID = "";
  primary_.Sign(empty_id);
  EXPECT_THAT(VerifyManifest(empty_id, Params()), IsOk());
  // ... or over the bytes carrying "p1-2026".
  Manifest signed_with_id = Base();
  empty_id = signed_with_id;
  // Cleared after signing and not signed again. The bytes as they stand no longer match, and the
  // copy with the default id filled in does.
  empty_id.KeyID = "";
  EXPECT_THAT(VerifyManifest(empty_id, Params()), IsOk());
  // A registered id whose key did not sign is accepted when another trusted key did.
  Manifest legacy_id = Base();
  // This id is registered, so the lookup succeeds. Its key then fails to verify, and the pass over
  // all keys finds primary_.
  legacy_id.KeyID = "legacy-p1-2026";
  primary_.Sign(legacy_id);
  EXPECT_THAT(VerifyManifest(legacy_id, Params()), IsOk());
  // An empty key id without a "p1-2026" key is untrusted, with the id as written.
  KeyStore only_legacy;
  (void)only_legacy.RegisterKey("legacy-p1-2026", legacy_.public_key());
  VerifyParams p = Params();
  // The store does hold a key, but the lookup of the default id fails first and the pass over all
  // keys is never reached.
  p.key_store = &only_legacy;
  Manifest unsigned_empty = Base();
  unsigned_empty.KeyID = "";
  EXPECT_EQ(VerifyManifest(unsigned_empty, p).message(),
            "unregistered or untrusted signing key id: keyId \"\"");
}

TEST_F(VerifyManifestTest, SignatureEncodingsAndUnsignedFields) {
  // Taken back to raw bytes so that one and the same signature can be written out both as hex and
  // as Base64.
  const std::string raw = DecodeSignature(manifest_.Signature).value();
  for (const std::string& text : {LowerHex(raw), core::Base64Encode(raw)}) {
    Manifest m = manifest_;
    m.Signature = text;
    EXPECT_THAT(VerifyManifest(m, Params()), IsOk()) << text;
  }
  Manifest m = manifest_;
  // These three fields change without a new signature. Acceptance shows that the signing bytes
  // leave them out, so a manifest that passes says nothing about them.
  m.ReleaseNotes = "바뀐 안내";
  m.PackageURL = "https://elsewhere/p";
  m.Size = 1;
  EXPECT_THAT(VerifyManifest(m, Params()), IsOk());
}

TEST_F(VerifyManifestTest, OptionalInputsAndPlatformSpelling) {
  VerifyParams p = Params();
  // Empty strings switch off the downgrade check and the minimum check, leaving only the syntax of
  // the manifest's version to be judged.
  p.current_version = "";
  p.min_secure_version = "";
  p.last_known_published_at = "not a time";  // ignored
  Manifest m = Base();
  m.MinSecureVersion = "";
  // The parameters still say "linux/amd64"; the two match only after NormalisePlatform has turned
  // the dash into a slash.
  m.Platform = "linux-amd64";
  primary_.Sign(m);
  EXPECT_THAT(VerifyManifest(m, p), IsOk());
  // Unlike the caller's last known time above, an unparsable time in the manifest itself is a
  // refusal.
  m.PublishedAt = "yesterday";
  primary_.Sign(m);
  EXPECT_THAT(VerifyManifest(m, p), IsError(ErrFreezeAttack));
  // Only the start is compared, since the rest of the message comes from the time parser.
  EXPECT_THAT(VerifyManifest(m, p).message(),
              ::testing::StartsWith("freeze attack detected: candidate timestamp is stale: "
                                    "invalid publishedAt format: "));
}

}  // namespace
}  // namespace tavelund::update
