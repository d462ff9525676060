/*
 * Lower-cases single code points through a table of ranges, and UTF-8 text one code point at a
 * time on top of that.
 */
#include "core/unicode_case.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/utf8.h"

namespace tavelund::core {

namespace {

// One delta for every `stride`-th code point from `first` to `last`: from 0x100 with stride 2,
// 0x102 is mapped and 0x101 is not.
struct LowerRange {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

constexpr LowerRange kLowerRanges[] = {
#include "core/unicode_lower_table.inc"
};

}  // namespace

char32_t ToLowerRune(char32_t rune) {
  if (rune < 0x80) return rune >= 'A' && rune <= 'Z' ? rune + 32 : rune;
  // Finds the first range starting after `rune`, so the one before it is the only candidate. This
  // needs the table sorted by `first`.
  const auto* it = std::upper_bound(std::begin(kLowerRanges), std::end(kLowerRanges), rune,
                                    [](char32_t r, const LowerRange& range) { return r < range.first; });
  if (it == std::begin(kLowerRanges)) return rune;
  const LowerRange& range = *std::prev(it);
  if (rune > range.last || (rune - range.first) % range.stride != 0) return rune;
  return static_cast<char32_t>(static_cast<std::int32_t>(rune) + range.delta);
}

std::string ToLowerUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
      ++i;
      continue;
    }
    const DecodedRune r = DecodeRune(text, i);
    // A genuine U+FFFD in the text decodes with size 3; only size 1 marks an invalid byte.
    if (r.rune == kRuneError && r.size == 1) {
      out.push_back(text[i]);
    } else {
      AppendRune(out, ToLowerRune(r.rune));
    }
    i += r.size;
  }
  return out;
}

}  // namespace tavelund::core
