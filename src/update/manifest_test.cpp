/*
 * Pins the manifest's signed bytes and JSON form, the key store with its trusted ids, and the
 * version, signature and digest helpers. The signed form is compared as full text, since one
 * changed byte would invalidate existing signatures. The trusted-key tests share a fixture of test
 * keys and build their stores from explicit texts, except for the one that sets the environment
 * variables and clears them again.
 */
#include "update/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/base64.h"
#include "support/error_matchers.h"
#include "update/signature.h"
#include "update/testing/release_fixture.h"

namespace tavelund::update {
namespace {

using test_support::IsError;
using test_support::IsOk;
using ::testing::UnorderedElementsAre;

TEST(CanonicalSigningBytesTest, EightMembersInOrderAllPresentNothingElse) {
  // Signature, package URL, size and notes are set so that any of them slipping into the signed
  // bytes would break the exact comparison. Members left unset must still appear, as empty
  // strings.
  Manifest m{.Version = "0.1.97",
             .Channel = "buildtest",
             .Signature = "sig",
             .PackageURL = "https://x/p",
             .Size = 12,
             .ReleaseNotes = "notes"};
  EXPECT_EQ(m.CanonicalSigningBytes(),
            R"({"schemaVersion":"","version":"0.1.97","minSecureVersion":"","channel":"buildtest",)"
            R"("platform":"","sha256":"","keyId":"","publishedAt":""})");
}

// The signed bytes go through the same writer as everything else; its escaping is part of what
// a publisher's signature covers, so each rule is pinned here.
TEST(CanonicalSigningBytesTest, StringsEscapedAsOurWriterDoes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<a>&b", R"(\u003ca\u003e\u0026b)"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"(\u2028|\u2029)"},
      {"\"\\", R"(\"\\)"},
      {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
      {std::string("\x01\x1f\x00", 3), R"(\u0001\u001f\u0000)"},
      {"\xff"
       "a\xc3",
       R"(\ufffda\ufffd)"},                                  // invalid and cut-off UTF-8
      {"\xed\xa0\x80", R"(\ufffd\ufffd\ufffd)"},             // an encoded surrogate is invalid
      {"\xc0\xaf", R"(\ufffd\ufffd)"},                       // an overlong form is invalid
      {"한글 \xef\xbf\xbd \x7f", "한글 \xef\xbf\xbd \x7f"},  // valid text as it is
  };
  for (const Case& c : cases) {
    Manifest m{.Channel = c.in};
    EXPECT_EQ(m.CanonicalSigningBytes(),
              R"({"schemaVersion":"","version":"","minSecureVersion":"","channel":")" + c.out +
                  R"(","platform":"","sha256":"","keyId":"","publishedAt":""})")
        << "input " << c.in;
  }
}

TEST(ManifestJsonTest, WrittenInOrderWithEmptyOptionalsLeftOut) {
  Manifest m{.SchemaVersion = "1", .Version = "0.1.97"};
  // Unlike the signed bytes, this form carries the signature, even an empty one; only the three
  // optional members are left out.
  EXPECT_EQ(ManifestToJson(m),
            R"({"schemaVersion":"1","version":"0.1.97","minSecureVersion":"","channel":"",)"
            R"("platform":"","sha256":"","keyId":"","signature":"","publishedAt":""})");
  m.PackageURL = "https://x/p";
  m.Size = 5;
  m.ReleaseNotes = "n";
  EXPECT_THAT(ManifestToJson(m),
              ::testing::EndsWith(
                  R"("publishedAt":"","packageUrl":"https://x/p","size":5,"releaseNotes":"n"})"));
}

TEST(ManifestJsonTest, ReadLenientlyAndRoundTrips) {
  // One unknown member holds a nested object, which the reader has to skip as a whole to reach
  // size and keyId.
  core::Result<Manifest> m = ParseManifest(
      R"({"version":"0.1.97","unknown":{"deep":[1,2]},"size":42,"keyId":"p1-2026","extra":true})");
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(m->Version, "0.1.97");
  EXPECT_EQ(m->Size, 42);
  EXPECT_EQ(m->KeyID, "p1-2026");
  core::Result<Manifest> again = ParseManifest(ManifestToJson(*m));
  ASSERT_TRUE(again);
  // The defaulted comparison covers every member, not only the three checked above.
  EXPECT_EQ(*again, *m);

  EXPECT_FALSE(ParseManifest("not json"));
  EXPECT_FALSE(ParseManifest(R"({"size":"12"})"));  // a wrong type is still an error
}

TEST(KeyStoreTest, RegisterRefusesEmptyIdsAndWrongLengths) {
  KeyStore store;
  EXPECT_EQ(store.RegisterKey("", std::string(32, 'k')).message(), "key ID cannot be empty");
  // 31 and 33 lie on either side of the one accepted length, 32. Refused calls must leave nothing
  // behind, hence the empty store at the end.
  EXPECT_EQ(store.RegisterKey("a", std::string(31, 'k')).message(),
            "invalid Ed25519 public key length");
  EXPECT_EQ(store.RegisterKey("a", std::string(33, 'k')).message(),
            "invalid Ed25519 public key length");
  EXPECT_FALSE(store.GetKey("a"));
  EXPECT_TRUE(store.AllKeys().empty());
}

TEST(KeyStoreTest, HandsOutCopiesAndReplacesById) {
  KeyStore store;
  // Both ids start with the same key, so replacing the one under a must leave b alone, and AllKeys
  // then returns one of each.
  ASSERT_THAT(store.RegisterKey("a", std::string(32, '1')), IsOk());
  ASSERT_THAT(store.RegisterKey("b", std::string(32, '1')), IsOk());
  std::optional<PublicKey> key = store.GetKey("a");
  ASSERT_TRUE(key);
  (*key)[0] = 'X';  // changing the copy changes nothing in the store
  EXPECT_EQ(*store.GetKey("a"), std::string(32, '1'));
  ASSERT_THAT(store.RegisterKey("a", std::string(32, '2')), IsOk());
  EXPECT_THAT(store.AllKeys(), UnorderedElementsAre(std::string(32, '2'), std::string(32, '1')));
}

class TrustedKeyStoreTest : public ::testing::Test {
 protected:
  testing::TestSigningKey primary_{1}, legacy_{2}, other_{3};
  // TrustedKeyTexts holds the built-in keys as string views, so their Base64 text has to outlive
  // the call; members see to that. They stand after the keys they are computed from because
  // members are initialised in order of declaration.
  const std::string primary_b64_ = primary_.PublicKeyBase64();
  const std::string legacy_b64_ = legacy_.PublicKeyBase64();
};

TEST_F(TrustedKeyStoreTest, RegistersTheIdsOfBothKeys) {
  auto store = BuildTrustedKeyStore({.primary = primary_b64_, .legacy = legacy_b64_});
  for (const char* id :
       {"p1-2026", "primary-release-key", "admin-2026", "tavelund-2026", "release-2026-v1"}) {
    EXPECT_EQ(store->GetKey(id), primary_.public_key()) << id;
  }
  for (const char* id : {"legacy-p1-2026", "legacy-admin-2026"}) {
    EXPECT_EQ(store->GetKey(id), legacy_.public_key()) << id;
  }
  // Five primary ids and two legacy ids: AllKeys returns one entry per id, not per distinct key.
  EXPECT_EQ(store->AllKeys().size(), 7u);
}

TEST_F(TrustedKeyStoreTest, OverrideAndExtraIdApplyOnlyToWellFormedKeys) {
  const std::string other_b64 = other_.PublicKeyBase64();
  // The override takes the place of the primary key under its usual ids and the extra id, and
  // leaves the legacy ids alone.
  auto store = BuildTrustedKeyStore({.primary = primary_b64_,
                                     .legacy = legacy_b64_,
                                     .primary_override = other_b64,
                                     .extra_key_id = "ci-2026"});
  EXPECT_EQ(store->GetKey("p1-2026"), other_.public_key());
  EXPECT_EQ(store->GetKey("ci-2026"), other_.public_key());
  EXPECT_EQ(store->GetKey("legacy-p1-2026"), legacy_.public_key());

  // An override that is not 32 bytes of Base64 is ignored.
  for (std::string bad : {std::string("not base64!"), core::Base64Encode(std::string(31, 'x'))}) {
    // The 31 bytes encode to well-formed Base64, so only the length check can refuse that
    // override.
    auto kept = BuildTrustedKeyStore({.primary = primary_b64_, .primary_override = bad});
    EXPECT_EQ(kept->GetKey("p1-2026"), primary_.public_key()) << bad;
  }
}

// A built-in key that fails to decode is not replaced by zeros: its ids stay untrusted.
TEST_F(TrustedKeyStoreTest, KeysThatDoNotDecodeAreNeverRegistered) {
  // The extra id is just one more name for the primary key, so without a usable primary key it is
  // not registered either.
  auto store = BuildTrustedKeyStore(
      {.primary = "broken", .legacy = "also broken", .extra_key_id = "ci-2026"});
  EXPECT_TRUE(store->AllKeys().empty());
  EXPECT_FALSE(TrustedReleasePublicKey({.primary = "broken"}));
}

TEST_F(TrustedKeyStoreTest, DefaultStoreReadsTheEnvironment) {
  // The store keeps copies of the decoded keys, so the variables can be cleared before the checks.
  // They must be gone before the second store is built, or it would pick up the override and the
  // extra id.
  setenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY", primary_b64_.c_str(), 1);
  setenv("VELMORA_EDITOR_SIGNING_KEY_ID", "env-id", 1);
  auto store = DefaultTrustedKeyStore();
  unsetenv("VELMORA_EDITOR_SIGNING_PUBLIC_KEY");
  unsetenv("VELMORA_EDITOR_SIGNING_KEY_ID");
  EXPECT_EQ(store->GetKey("env-id"), primary_.public_key());
  EXPECT_EQ(store->GetKey("p1-2026"), primary_.public_key());
  // Our own built-in keys decode, so without the environment both are in place.
  auto builtin = DefaultTrustedKeyStore();
  EXPECT_EQ(builtin->AllKeys().size(), 7u);
  EXPECT_NE(builtin->GetKey("p1-2026"), builtin->GetKey("legacy-p1-2026"));
}

TEST(SemVerTest, ValidAndInvalidTexts) {
  for (const char* ok : {"0.0.0", "0.1.96", "1.2.3", "10.20.30", "4294967295.0.0"}) {
    EXPECT_TRUE(ValidSemVer(ok)) << ok;
  }
  // 4294967296 is one more than the largest 32-bit value, which the list above accepts. The last
  // entry starts with a full-width digit one, which is not ASCII.
  for (const char* bad :
       {"", "01.2.3", "1.02.3", "1.2", "1.2.3.4", "v1.2.3", "1.2.3-beta", "1.2.3+b",
        "4294967296.0.0", " 1.2.3", "1.2.3\n", "1..3", "-1.2.3", "1.2.x", "１.2.3"}) {
    EXPECT_FALSE(ValidSemVer(bad)) << bad;
  }
}

TEST(SemVerTest, CompareNumericallyAndNameTheInvalidSide) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Compared as text, 0.1.10 would come before 0.1.9 and 0.10.0 before 0.2.0; these cases hold
  // only when each part is compared as a number.
  for (Case c :
       {Case{"0.1.10", "0.1.9", 1}, Case{"0.1.9", "0.1.10", -1}, Case{"1.0.0", "0.99.99", 1},
        Case{"0.2.0", "0.10.0", -1}, Case{"2.3.4", "2.3.4", 0}}) {
    core::Result<int> order = CompareVersions(c.a, c.b);
    ASSERT_TRUE(order);
    EXPECT_EQ(*order, c.order) << c.a << " vs " << c.b;
  }
  // Both sides are invalid here, and the first is the one named.
  EXPECT_EQ(CompareVersions("1.2", "x").error().message(), "invalid semantic version: \"1.2\"");
  EXPECT_EQ(CompareVersions("1.2.3", "x").error().message(), "invalid semantic version: \"x\"");
  EXPECT_THAT(CompareVersions("1.2.3", "x").error(), IsError(ErrInvalidSemVer));
}

TEST(DecodeSignatureTest, RawThenBase64ThenHex) {
  const std::string bytes = testing::TestSigningKey(9).SignBytes("m");
  const std::string base64 = testing::TestSigningKey(9).PublicKeyBase64();  // 44 characters
  // 64 characters count as the raw signature even though this text is also valid Base64, which
  // would give 48 bytes.
  EXPECT_EQ(DecodeSignature(std::string(64, 'r')).value(), std::string(64, 'r'));
  std::string b64_sig = core::Base64Encode(bytes);
  ASSERT_EQ(b64_sig.size(), 88u);
  EXPECT_EQ(DecodeSignature(b64_sig).value(), bytes);
  // The 128 hex digits are also valid Base64, for 96 bytes, so Base64 has to be refused by its
  // decoded length before hex gets its turn.
  std::string hex = LowerHex(bytes);
  EXPECT_EQ(DecodeSignature(hex).value(), bytes);
  for (char& c : hex) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(DecodeSignature(hex).value(), bytes);

  EXPECT_EQ(DecodeSignature("").error().message(), "invalid signature encoding or length (0)");
  EXPECT_EQ(DecodeSignature(base64).error().message(),
            "invalid signature encoding or length (44)");  // Base64 of 32 bytes
  EXPECT_EQ(DecodeSignature(b64_sig.substr(0, 86)).error().message(),
            "invalid signature encoding or length (86)");  // padding missing
  // 130 hex digits make 65 bytes, one too many.
  EXPECT_EQ(DecodeSignature(LowerHex(bytes) + "00").error().message(),
            "invalid signature encoding or length (130)");
}

TEST(CalculateSHA256Test, PrefixedLowerCaseHex) {
  // Empty input has a digest too; both expected values are the well-known SHA-256 results for
  // these inputs.
  EXPECT_EQ(CalculateSHA256(""),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(CalculateSHA256("abc"),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tavelund::update
