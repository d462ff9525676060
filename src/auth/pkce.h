// PKCE parameters (RFC 7636, method S256) plus the state and nonce of one browser sign-in.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <tuple>

#include "core/error.h"
#include "core/json.h"
#include "core/result.h"

namespace tavelund::auth {

struct PKCEParams {
  std::string CodeVerifier;   // 32 random bytes, URL-safe Base64 without padding (43 characters)
  std::string CodeChallenge;  // SHA-256 of the verifier's text, same encoding (43 characters)
  std::string State;          // 16 random bytes as 32 lower-case hex digits
  std::string Nonce;          // another 16 random bytes, same form
};
constexpr auto JsonFields(std::type_identity<PKCEParams>) {
  return std::tuple{json::Field("codeVerifier", &PKCEParams::CodeVerifier),
                    json::Field("codeChallenge", &PKCEParams::CodeChallenge),
                    json::Field("state", &PKCEParams::State),
                    json::Field("nonce", &PKCEParams::Nonce)};
}

// Fills its buffer with cryptographically random bytes, or fails.
using RandomFill = std::function<core::Error(std::span<unsigned char>)>;

// The operating system's random source (libsodium).
core::Error SystemRandom(std::span<unsigned char> out);

// Fresh parameters. A failing random source gives "pkce verifier generation failed: %w",
// "pkce state generation failed: %w" or "pkce nonce generation failed: %w", by step.
core::Result<PKCEParams> GeneratePKCEParams(const RandomFill& random = SystemRandom);

// URL-safe Base64 without padding of the SHA-256 digest of `verifier`.
std::string CodeChallengeOf(std::string_view verifier);

}  // namespace tavelund::auth
