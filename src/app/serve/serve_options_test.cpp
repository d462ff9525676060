/*
 * Checks ParseServeOptions on its defaults, both spellings of the port, the upper bound and
 * refused input, and checks the format of the launch token. The parser cases need no server or
 * socket.
 */
#include "app/serve/serve_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "platform/bridge_token.h"

namespace tavelund::app::serve {
namespace {

using ::testing::HasSubstr;

// Takes a vector so that a test can pass a braced list; the parameter also keeps the strings alive
// while the span is read.
core::Result<ServeOptions> Parse(std::vector<std::string> args) { return ParseServeOptions(args); }

TEST(ServeOptionsTest, DefaultsToAFreePortWithoutOpening) {
  const auto options = Parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->port, 0);
  EXPECT_FALSE(options->open);
}

TEST(ServeOptionsTest, ReadsPortAndOpen) {
  auto options = Parse({"--port", "8123", "--open"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->port, 8123);
  EXPECT_TRUE(options->open);
  options = Parse({"--port=0"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(Parse({"--port", "65535"})->port, 65535);
}

TEST(ServeOptionsTest, RefusesBadPortsAndUnknownArguments) {
  // A missing value, numbers just outside the range, trailing text and an empty value in either
  // spelling must fail.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--port"},
                                             {"--port", "-1"},
                                             {"--port", "65536"},
                                             {"--port", "80x"},
                                             {"--port", ""},
                                             {"--port="}}) {
    EXPECT_FALSE(Parse(args)) << args.size();
  }
  const auto unknown = Parse({"--host", "0.0.0.0"});
  ASSERT_FALSE(unknown);
  EXPECT_THAT(unknown.error().message(), HasSubstr("--host"));
}

TEST(LaunchTokenTest, Is64HexDigitsAndDiffersEveryTime) {
  const auto a = platform::NewBridgeToken();
  const auto b = platform::NewBridgeToken();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::regex_match(*a, std::regex("^[0-9a-f]{64}$"))) << *a;
  // 64 hex digits allow 2^256 values, so two equal tokens would point to a constant, not to
  // chance.
  EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace tavelund::app::serve
