#include "core/unicode_case.h"

#include <gtest/gtest.h>

namespace tavelund::core {
namespace {

TEST(ToLowerUnicodeTest, SimpleCaseMapping) {
  struct Case {
    std::string_view text;
    std::string_view lower;
  };
  const Case cases[] = {
      {"RunShell", "runshell"},
      {"\u212Aey", "key"},                        // KELVIN SIGN
      {"arb\u0130trary_file", "arbitrary_file"},  // one-to-one: U+0130 becomes "i"
      {"\u00C0\u0178\u0391\u03A3\u0416\u0541", "\u00E0\u00FF\u03B1\u03C3\u0436\u0571"},
      {"\u0100\u0101\u0102", "\u0101\u0101\u0103"},  // alternating pairs
      {"\u1E9E\u2C6F\uA7AB\U00010400", "\u00DF\u0250\u025C\U00010428"},
      {"\u212B\u2126", "\u00E5\u03C9"},  // ANGSTROM SIGN, OHM SIGN
      {"\uFF21\uFF3A", "\uFF41\uFF5A"},  // full-width
      {"이미 소문자 ß ǆ", "이미 소문자 ß ǆ"},
      {"A\xff\xfe" "B\xe2\x84", "a\xff\xfe" "b\xe2\x84"},  // invalid bytes stay
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLowerUnicode(c.text), c.lower) << c.text;
  }
  EXPECT_EQ(ToLowerRune(U'\u01C5'), U'\u01C6');  // title case Dž
  EXPECT_EQ(ToLowerRune(0x10FFFF), 0x10FFFFu);
}

}  // namespace
}  // namespace tavelund::core
