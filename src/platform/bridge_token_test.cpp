/*
 * Covers comparing tokens and writing them into a script; the random source is not exercised.
 */
#include "platform/bridge_token.h"

#include <gtest/gtest.h>

namespace tavelund::platform {
namespace {

TEST(BridgeTokenTest, ComparesWholeTokensOnly) {
  EXPECT_TRUE(SameBridgeToken("a1b2", "a1b2"));
  EXPECT_FALSE(SameBridgeToken("a1b3", "a1b2"));
  // A correct prefix must fail, and so must an empty token.
  EXPECT_FALSE(SameBridgeToken("a1b", "a1b2"));
  EXPECT_FALSE(SameBridgeToken("", "a1b2"));
}

TEST(BridgeTokenTest, WritesTheTokenIntoEveryPlaceholderOfTheScript) {
  EXPECT_EQ(WithBridgeToken("const t = '__TAVELUND_BRIDGE_TOKEN__'; f('__TAVELUND_BRIDGE_TOKEN__');",
                            "0f"),
            "const t = '0f'; f('0f');");
  // A script without the placeholder comes back unchanged, with no error.
  EXPECT_EQ(WithBridgeToken("no placeholder", "0f"), "no placeholder");
}

}  // namespace
}  // namespace tavelund::platform
