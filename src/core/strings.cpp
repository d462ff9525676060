/*
 * Works on UTF-8 text held as bytes, with DecodeRune supplying one code point at a time. TrimSpace
 * and Quote share the rule that an error rune of size 1 is a byte that did not decode: the one
 * stops there, the other writes it as a hex escape. Lower-casing and Contains look at bytes alone.
 */
#include "core/strings.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace tavelund::core {

namespace {

// Code points Go does not print as they are: controls, format characters, separators other
// than the space, non-characters.
bool IsUnprintable(char32_t r) {
  if (r < 0x20 || r == 0x7F || (r >= 0x80 && r <= 0xA0) || r == 0xAD) return true;
  if ((r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F) || (r >= 0x205F && r <= 0x206F))
    return true;
  // The mask matches the last two code points of each plane: 0x1FFFE & 0xFFFE is 0xFFFE, and so is
  // 0x1FFFF & 0xFFFE.
  if (r == 0x3000 || r == 0xFEFF || (r >= 0xFFF9 && r <= 0xFFFB) || (r & 0xFFFE) == 0xFFFE)
    return true;
  return r == 0x1680 || r == 0x180E;
}

}  // namespace

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const DecodedRune r = DecodeRune(text, begin);
    if (!IsSpaceRune(r.rune) || (r.rune == kRuneError && r.size == 1)) break;
    begin += r.size;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    // Passes over at most three continuation bytes, as a UTF-8 code point has no more than four
    // bytes.
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const DecodedRune r = DecodeRune(text.substr(0, end), start);
    // If the decoded length does not reach end exactly, the last bytes are not one whole code
    // point, so trimming stops and keeps them.
    if (start + r.size != end || !IsSpaceRune(r.rune)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    const auto byte = static_cast<unsigned char>(text[pos]);
    pos += r.size;
    if (r.rune == kRuneError && r.size == 1) {
      out += fmt::format("\\x{:02x}", byte);
      continue;
    }
    switch (r.rune) {
      // continue goes to the next code point of the loop, so these never reach the general escapes
      // below.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (r.rune == ' ' || !IsUnprintable(r.rune)) {
      AppendRune(out, r.rune);
    } else if (r.rune < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(r.rune));
    } else if (r.rune < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r.rune));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(r.rune));
    }
  }
  out += '"';
  return out;
}

}  // namespace tavelund::core
