/*
 * Makes the random values of one browser sign-in and encodes them as text. GeneratePKCEParams
 * draws bytes from the given source in the order verifier, state, nonce (32, 16 and 16 bytes),
 * stops at the first failure, and derives the challenge from the encoded verifier.
 */
#include "auth/pkce.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <array>

namespace tavelund::auth {

namespace {

std::string Base64UrlNoPadding(std::span<const unsigned char> bytes) {
  // The length includes the closing NUL: 32 bytes need 44 characters, and the cut at the first NUL
  // leaves 43.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.find('\0'));
  return out;
}

std::string LowerHex(std::span<const unsigned char> bytes) {
  // libsodium also writes a NUL, hence the extra byte: 16 bytes take 33 characters, and pop_back
  // leaves 32.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
  out.pop_back();
  return out;
}

}  // namespace

core::Error SystemRandom(std::span<unsigned char> out) {
  // sodium_init gives 1 when it has already run, so just a negative value is a failure.
  if (sodium_init() < 0) return core::Error::New("libsodium could not be initialised");
  randombytes_buf(out.data(), out.size());
  return {};
}

std::string CodeChallengeOf(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  // Hashes the verifier's characters, not the raw bytes behind them, because S256 is defined over
  // the text that is sent later.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return Base64UrlNoPadding(digest);
}

core::Result<PKCEParams> GeneratePKCEParams(const RandomFill& random) {
  PKCEParams params;
  std::array<unsigned char, 32> verifier{};
  if (core::Error err = random(verifier)) {
    return core::Errorf("pkce verifier generation failed: {}", err);
  }
  params.CodeVerifier = Base64UrlNoPadding(verifier);
  params.CodeChallenge = CodeChallengeOf(params.CodeVerifier);
  std::array<unsigned char, 16> state{};
  if (core::Error err = random(state)) return core::Errorf("pkce state generation failed: {}", err);
  params.State = LowerHex(state);
  std::array<unsigned char, 16> nonce{};
  if (core::Error err = random(nonce)) return core::Errorf("pkce nonce generation failed: {}", err);
  params.Nonce = LowerHex(nonce);
  // An ordinary memset on an array about to go out of scope may be optimised away; sodium_memzero
  // is not.
  sodium_memzero(verifier.data(), verifier.size());
  return params;
}

}  // namespace tavelund::auth
