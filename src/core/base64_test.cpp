/*
 * Compares Base64Encode with known text for lengths that leave each remainder modulo three, so
 * two, one and no padding signs all occur.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

namespace tavelund::core {
namespace {

TEST(Base64Test, EncodesWithPaddingAndBinaryBytes) {
  // The last input carries its length, 6, because a plain literal would end at its leading NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string_view("\0\xff\x89PNG", 6), "AP+JUE5H"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64Encode(bytes), text);
}

}  // namespace
}  // namespace tavelund::core
