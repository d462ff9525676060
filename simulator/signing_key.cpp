/*
 * Creates or loads Ed25519 key pairs and signs with them through libsodium, and provides the
 * hashing, encoding and random-token helpers used around them. The functions that may be the first
 * to touch the library initialise it themselves, so callers need no set-up call. Digests and
 * signatures are raw bytes held in std::string; they must go through Hex or a Base64 function
 * before they are used as text.
 */
#include "simulator/signing_key.h"

#include <sodium.h>
#include <sys/stat.h>

#include <vector>

#include "core/base64.h"
#include "core/files.h"
#include "core/strings.h"

namespace tavelund::sim {

namespace {

void EnsureSodium() {
  // sodium_init is safe to call more than once and from several threads.
  if (sodium_init() < 0) std::abort();
}

}  // namespace

SigningKey SigningKey::Generate() {
  EnsureSodium();
  SigningKey key;
  crypto_sign_keypair(key.public_key_.data(), key.secret_key_.data());
  return key;
}

// The steps run from cheap to sensitive: the file's mode is checked before its content is read.
// The key pair is derived from the seed alone, so the same file gives the same public key on each
// start.
core::Result<SigningKey> SigningKey::Load(const std::filesystem::path& seed_file) {
  EnsureSodium();
  struct stat info {};
  if (::stat(seed_file.c_str(), &info) != 0) {
    return core::PathError("stat", seed_file, errno);
  }
  // The mask 077 covers all group and other bits, so write and execute permission count as well:
  // 0600 leaves 0 and passes, 0640 leaves 040 and is refused.
  if ((info.st_mode & 077) != 0) {
    return core::Errorf("{}: the key file must not be readable by other users (chmod 600)",
                        seed_file.string());
  }
  std::string text = TRY(core::ReadWholeFile(seed_file));
  const std::string_view trimmed = core::TrimSpace(text);
  // Base64 text is longer than the bytes it encodes, so its own length is room enough: 44
  // characters decode to 32 bytes.
  std::vector<unsigned char> seed(trimmed.size());
  std::size_t seed_len = 0;
  // With no end pointer passed, sodium fails unless it consumes the whole text, so trailing
  // characters are an error. The length is checked apart because valid Base64 may still decode to
  // too few or too many bytes.
  if (sodium_base642bin(seed.data(), seed.size(), trimmed.data(), trimmed.size(), nullptr,
                        &seed_len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      seed_len != crypto_sign_SEEDBYTES) {
    return core::Errorf("{}: expected the Base64 text of a 32-byte Ed25519 seed",
                        seed_file.string());
  }
  SigningKey key;
  crypto_sign_seed_keypair(key.public_key_.data(), key.secret_key_.data(), seed.data());
  // Wipes both copies of the seed, decoded and encoded, once the key is derived. The trimmed view
  // points into text and is of no use after this.
  sodium_memzero(seed.data(), seed.size());
  sodium_memzero(text.data(), text.size());
  return key;
}

std::string SigningKey::Sign(std::string_view message) const {
  std::string signature(crypto_sign_BYTES, '\0');
  // No length is asked for, as a detached Ed25519 signature has a fixed size, the one the string
  // was created with.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_.data());
  return signature;
}

std::string SigningKey::PublicKeyBase64() const {
  return core::Base64Encode(
      std::string_view(reinterpret_cast<const char*>(public_key_.data()), public_key_.size()));
}

std::string Base64Url(std::string_view bytes) {
  EnsureSodium();
  // sodium's length includes a terminating zero: 32 bytes need 43 characters plus one. The resize
  // below cuts that zero off, which would otherwise become part of the string.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// Strict decoding: padding, white space and characters of the standard alphabet such as '+' and
// '/' give an error. The buffer starts at the text's length and is cut to the decoded size.
core::Result<std::string> DecodeBase64Url(std::string_view text) {
  EnsureSodium();
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return core::Error::New("invalid base64url text");
  }
  out.resize(len);
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Made unsigned before shifting, since a negative char would give a negative index. Byte 0xAB
    // gives 10 and 11, written "ab".
    const auto u = static_cast<unsigned char>(c);
    out.push_back(kDigits[u >> 4]);
    out.push_back(kDigits[u & 15]);
  }
  return out;
}

std::string Sha256(std::string_view bytes) {
  EnsureSodium();
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::string Sha256Hex(std::string_view bytes) { return Hex(Sha256(bytes)); }

// The count is of random bytes, not of characters: 24 bytes become 32 characters and 32 bytes
// become 43, with the prefix on top.
std::string RandomToken(std::string_view prefix, std::size_t bytes) {
  EnsureSodium();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return std::string(prefix) + Base64Url(raw);
}

}  // namespace tavelund::sim
