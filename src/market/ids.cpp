/*
 * Makes random ids and turns free text into file names or escaped URL parts. Both escapers walk
 * the text byte by byte and share one unreserved set and one %XX writer, so multi-byte UTF-8 needs
 * no decoding. They differ only in the extra characters kept and in how a blank is written. No
 * function here keeps state of its own between calls.
 */
#include "market/ids.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "core/strings.h"

namespace tavelund::market {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The byte must be unsigned, or a non-ASCII one could give a negative index. 0x2F gives digits 2
// and 15, so "%2F".
void AppendPercent(std::string& out, unsigned char c) {
  out += '%';
  out += kUpperHex[c >> 4];
  out += kUpperHex[c & 0xF];
}

}  // namespace

std::string NewRandomID() {
  // sodium_init returns 1 when already initialised, so calling it each time is fine and only a
  // negative result is failure.
  if (sodium_init() < 0) {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return "sub-" + std::to_string(nanos);
  }
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Keeps the low four bits and sets the version: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits to 10, so this byte's first hex digit is 8, 9, a or b: 0xFF becomes
  // 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0xF];
  }
  return id;
}

std::string ArtifactFileName(std::string_view slug) {
  std::string name;
  for (char c : core::TrimSpace(slug)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      name += c;
    } else if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    }
  }
  if (name.empty()) name = "artifact";
  // Only ASCII is left by now, so the cut cannot split a character. The extension comes on top, 84
  // characters at most.
  if (name.size() > 80) name.resize(80);
  return name + ".zip";
}

std::string PathSegmentEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // "%" is not kept, so text that is already escaped is escaped again: "%20" becomes "%2520".
    const bool kept = IsUnreserved(c) || c == ':' || c == '@' || c == '&' || c == '=' ||
                      c == '+' || c == '$';
    if (kept) {
      out += static_cast<char>(c);
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      // A literal "+" goes to the branch below and becomes "%2B", so it cannot be mistaken for a
      // blank.
      out += '+';
    } else {
      AppendPercent(out, c);
    }
  }
  return out;
}

}  // namespace tavelund::market
