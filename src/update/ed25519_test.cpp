// Known-answer cases for the Ed25519 check the manifest verification stands on: the test vectors
// of RFC 8032 section 7.1 and the edge cases Wycheproof collects (small-order keys, a signature
// whose S is not reduced, wrong lengths, a changed bit).
#include <gtest/gtest.h>

#include <string>

#include "update/signature.h"

namespace tavelund::update {
namespace {

std::string Hex(std::string_view hex) { return DecodeHex(hex).value(); }

struct Vector {
  const char* name;
  std::string public_key;  // hex
  std::string message;     // hex
  std::string signature;   // hex
  bool valid;
};

const std::string kKey1 = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const std::string kSig1 =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
    "6bd25bf5f0595bbe24655141438e7a100b";
const std::string kKey2 = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
const std::string kSig2 =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d"
    "8c387b2eaeb4302aeeb00d291612bb0c00";
const std::string kKey3 = "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
const std::string kSig3 =
    "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6"
    "594a7c15e9716ed28dc027beceea1ec40a";

// S + L, where L is the order of the base point: the same point equation holds, so a verifier
// that does not insist on S < L accepts it (signature malleability).
std::string WithSPlusL(const std::string& signature_hex) {
  static const unsigned char kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                       0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                       0,    0,    0,    0,    0,    0,    0,    0,
                                       0,    0,    0,    0,    0,    0,    0,    0x10};
  std::string sig = Hex(signature_hex);
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(sig[32 + i]) + kL[i] + carry;
    sig[32 + i] = static_cast<char>(sum & 0xff);
    carry = sum >> 8;
  }
  return LowerHex(sig);
}

std::string FlipBit(const std::string& hex, std::size_t byte) {
  std::string bytes = Hex(hex);
  bytes[byte] = static_cast<char>(bytes[byte] ^ 0x01);
  return LowerHex(bytes);
}

const std::string kZero32(64, '0');
// The neutral element (y = 1): a key of order one.
const std::string kIdentity = "01" + std::string(62, '0');
// A point of order eight.
const std::string kOrder8 = "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a";
// y = p - 1 written without reduction: a non-canonical encoding of a small-order point.
const std::string kNonCanonicalKey =
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";

TEST(Ed25519Test, KnownAnswers) {
  const Vector vectors[] = {
      {"RFC 8032 test 1 (empty message)", kKey1, "", kSig1, true},
      {"RFC 8032 test 2 (one byte)", kKey2, "72", kSig2, true},
      {"RFC 8032 test 3 (two bytes)", kKey3, "af82", kSig3, true},
      {"message changed", kKey2, "73", kSig2, false},
      {"key of another vector", kKey1, "72", kSig2, false},
      {"bit flipped in R", kKey2, "72", FlipBit(kSig2, 0), false},
      {"bit flipped in S", kKey2, "72", FlipBit(kSig2, 40), false},
      {"bit flipped in the key", FlipBit(kKey2, 3), "72", kSig2, false},
      {"S not reduced (S + L)", kKey2, "72", WithSPlusL(kSig2), false},
      {"all-zero key and signature", kZero32, "", kZero32 + kZero32, false},
      {"all-zero key, any message", kZero32, "72", kIdentity + kZero32, false},
      {"identity key with identity R and S = 0", kIdentity, "72", kIdentity + kZero32, false},
      {"order-8 key with identity R", kOrder8, "72", kIdentity + kZero32, false},
      {"order-8 key, R of order 8", kOrder8, "af82", kOrder8 + kZero32, false},
      {"non-canonical small-order key", kNonCanonicalKey, "72", kIdentity + kZero32, false},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(VerifyEd25519(Hex(v.public_key), Hex(v.message), Hex(v.signature)), v.valid)
        << v.name;
  }
}

TEST(Ed25519Test, WrongLengthsNeverVerify) {
  const std::string key = Hex(kKey2), sig = Hex(kSig2);
  EXPECT_TRUE(VerifyEd25519(key, "\x72", sig));
  EXPECT_FALSE(VerifyEd25519(key.substr(0, 31), "\x72", sig));
  EXPECT_FALSE(VerifyEd25519(key + std::string(1, '\0'), "\x72", sig));
  EXPECT_FALSE(VerifyEd25519(key, "\x72", sig.substr(0, 63)));
  EXPECT_FALSE(VerifyEd25519(key, "\x72", sig + std::string(1, '\0')));
  EXPECT_FALSE(VerifyEd25519("", "\x72", ""));
}

}  // namespace
}  // namespace tavelund::update
