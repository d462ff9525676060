/*
 * Decodes and encodes UTF-8 one code point at a time. DecodeRune alone judges the bytes; RuneCount
 * and IsValidUtf8 step through the text by the size it returns, which is at least 1 before the
 * end, so their loops finish.
 */
#include "core/utf8.h"

namespace tavelund::core {

DecodedRune DecodeRune(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {kRuneError, 0};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t rune;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the error with
  // the stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, rune = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, rune = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, rune = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    return {kRuneError, 1};
  }
  // `pos` is below the size here, so the subtraction cannot wrap.
  if (text.size() - pos < need + 1) return {kRuneError, 1};
  for (std::size_t i = 1; i <= need; ++i) {
    const unsigned char b = byte(i);
    const unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
    if (b < min || b > max) return {kRuneError, 1};
    // Each continuation byte adds six bits: E2 84 AA goes from 0x2 to 0x84 to 0x212A.
    rune = (rune << 6) | (b & 0x3F);
  }
  return {rune, need + 1};
}

void AppendRune(std::string& out, char32_t rune) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the appended
  // bytes valid.
  if (rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) rune = kRuneError;
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | (rune >> 6));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | (rune >> 12));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (rune >> 18));
    out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += DecodeRune(text, pos).size) ++count;
  return count;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedRune r = DecodeRune(text, pos);
    if (r.rune == kRuneError && r.size == 1) return false;
    pos += r.size;
  }
  return true;
}

}  // namespace tavelund::core
