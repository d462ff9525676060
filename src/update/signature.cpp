/*
 * Decodes signature text, verifies Ed25519 signatures with libsodium and computes SHA-256 digests
 * with OpenSSL. DecodeSignature tries the Base64 and hex decoders to get the 64 raw bytes that
 * VerifyEd25519 expects. A digest goes through one Sha256Stream: Update for each piece, then
 * Finish once. The functions that need libsodium initialise it themselves, so callers have no
 * order to keep.
 */
#include "update/signature.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstdlib>

#include "update/manifest.h"

namespace tavelund::update {

namespace {

void EnsureSodium() {
  // sodium_init is safe to call from several threads and again; a failure leaves the library
  // unusable, which no later check could recover from.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

}  // namespace

std::optional<std::string> DecodeStandardBase64(std::string_view text) {
  EnsureSodium();
  // Four characters give three bytes, and the extra 3 cover an incomplete group: 88 characters
  // make room for 69 bytes, enough for a 64-byte signature.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success. Comparing end with the end of the text refuses such input: "QUJD" followed by a
  // newline gives none.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::optional<std::string> DecodeHex(std::string_view text) {
  EnsureSodium();
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out(text.size() / 2, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                     text.size(), nullptr, &length, &end) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Must be unsigned: as a negative char, a byte from 0x80 up would index outside kDigits. 0xA7
  // gives "a7".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool VerifyEd25519(std::string_view public_key, std::string_view message,
                   std::string_view signature) {
  // libsodium gets bare pointers and reads fixed lengths, so the sizes must be checked before the
  // call.
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) {
    return false;
  }
  EnsureSodium();
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(signature.data()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
             reinterpret_cast<const unsigned char*>(public_key.data())) == 0;
}

struct Sha256Stream::State {
  EVP_MD_CTX* ctx = nullptr;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    std::abort();  // out of memory; nothing sensible can follow
  }
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(state_->ctx); }

void Sha256Stream::Update(std::string_view bytes) {
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256Stream::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  return "sha256:" + LowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string CalculateSHA256(std::string_view bytes) {
  Sha256Stream hash;
  hash.Update(bytes);
  return hash.Finish();
}

core::Result<std::string> DecodeSignature(std::string_view text) {
  // 64 bytes are taken as the raw signature. Encoded ones cannot be mistaken for it, being 88
  // characters in Base64 or 128 in hex.
  if (text.size() == kEd25519SignatureBytes) return std::string(text);
  // The size check matters for hex input: 128 hex digits are also valid Base64, but decode to 96
  // bytes, so they fall through to DecodeHex.
  if (auto bytes = DecodeStandardBase64(text); bytes && bytes->size() == kEd25519SignatureBytes) {
    return *bytes;
  }
  if (auto bytes = DecodeHex(text); bytes && bytes->size() == kEd25519SignatureBytes) {
    return *bytes;
  }
  return core::Error::New(fmt::format("invalid signature encoding or length ({})", text.size()));
}

}  // namespace tavelund::update
