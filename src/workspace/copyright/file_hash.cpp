/*
 * Computes SHA-256 through OpenSSL's digest context, either over bytes fed in pieces or, in
 * CalculateFileHash, over one buffer. The hasher owns the context from construction to destruction
 * and keeps it initialised between calls, so Update may follow FinishHex directly.
 */
#include "workspace/copyright/file_hash.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace tavelund::workspace::copyright {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
};

namespace {
void Start(EVP_MD_CTX* ctx) {
  // Only an allocation failure inside libcrypto makes this fail; nothing sensible is left to do.
  if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
}
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr) std::abort();
  Start(state_->ctx);
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->ctx); }

void Sha256::Update(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  // Finalising ends the digest, so the context needs a new start before it can take more bytes.
  Start(state_->ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(length * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    // The high four bits come first: byte 0xaf becomes "af", and 32 bytes give 64 digits.
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xf];
  }
  return hex;
}

std::string CalculateFileHash(std::string_view bytes) {
  Sha256 hasher;
  hasher.Update(bytes);
  return hasher.FinishHex();
}

}  // namespace tavelund::workspace::copyright
