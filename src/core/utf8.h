// UTF-8 decoding with Go's rules: an invalid or truncated sequence yields U+FFFD for one byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavelund::core {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune = kRuneError;
  std::size_t size = 0;  // bytes consumed; 1 for an invalid byte, 0 only at the end of the text
};

DecodedRune DecodeRune(std::string_view text, std::size_t pos);
void AppendRune(std::string& out, char32_t rune);
// Number of code points, each invalid byte counting as one.
std::size_t RuneCount(std::string_view text);
bool IsValidUtf8(std::string_view text);

}  // namespace tavelund::core
