/*
 * Pins down the exact output of the text helpers, with Korean text, invalid bytes and Unicode
 * spaces among the inputs.
 */
#include "core/strings.h"

#include <gtest/gtest.h>

namespace tavelund::core {
namespace {

TEST(StringsTest, QuoteEscapesLikeGo) {
  EXPECT_EQ(Quote("plain"), "\"plain\"");
  EXPECT_EQ(Quote("한글 ok"), "\"한글 ok\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t"), R"("a\"b\\c\n\t")");
  // The length is given because a plain literal would end at its first NUL byte.
  EXPECT_EQ(Quote(std::string("\x00\x7f", 2)), R"("\x00\x7f")");
  EXPECT_EQ(Quote("bad\xff"), R"("bad\xff")");
  EXPECT_EQ(Quote("\u00a0\u200b\ufeff"), R"("\u00a0\u200b\ufeff")");
}

TEST(StringsTest, TrimSpaceRemovesAsciiAndUnicodeSpaceOnly) {
  EXPECT_EQ(TrimSpace("  \t auth \n"), "auth");
  EXPECT_EQ(TrimSpace("\u3000모듈\u00a0"), "모듈");
  EXPECT_EQ(TrimSpace(" \xff "), "\xff");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(TrimSpace(""), "");
}

TEST(StringsTest, ToLowerAsciiLeavesOtherBytes) {
  EXPECT_EQ(ToLowerAscii("RunShell 한"), "runshell 한");
}

}  // namespace
}  // namespace tavelund::core
