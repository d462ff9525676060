// Lower-casing by Unicode's simple case mapping, the one-to-one mapping of each code point
// (U+212A KELVIN SIGN to "k", U+0130 to "i"), without locale and without ICU.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::core {

// The simple lower case of one code point; the code point itself when it has none.
char32_t ToLowerRune(char32_t rune);

// `text` with every code point lower-cased. Invalid UTF-8 bytes are kept as they are, so byte
// offsets of ASCII text do not move and a stray byte never turns into a letter.
std::string ToLowerUnicode(std::string_view text);

}  // namespace tavelund::core
