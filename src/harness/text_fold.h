// Text helpers the harness needs to judge arbitrary bytes the way its checks are written:
// white space and lower-casing as Unicode defines them, and invalid UTF-8 read as U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tavelund::harness {

// The first run of non-space characters of `text` (empty when there is none).
std::string_view FirstField(std::string_view text);

// `text` lower-cased for substring checks against ASCII patterns, by Unicode's simple case
// mapping (U+0130 to "i", U+212A KELVIN SIGN to "k"), so a look-alike capital cannot hide a
// refused word. Invalid bytes are kept as they are.
std::string LowerForMatching(std::string_view text);

// `text` with every invalid UTF-8 byte replaced by U+FFFD; `text` itself when already valid.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace tavelund::harness
