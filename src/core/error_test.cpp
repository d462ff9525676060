/*
 * Pins down the rules callers of Error rely on: identity decides a match, wrapping and joining
 * keep causes reachable, and a typed detail is found below the top layer. The last part runs TRY
 * through three small helpers, covering functions that return a Result and one that returns a
 * plain Error.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include "core/result.h"

namespace tavelund::core {
namespace {

const Error kSentinel = Error::New("sentinel text");

struct StatusDetail {
  int status = 0;
};

TEST(ErrorTest, EmptyErrorIsSuccess) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  EXPECT_FALSE(Is(ok, kSentinel));
}

TEST(ErrorTest, IdentityNotTextDecidesIs) {
  const Error same_text = Error::New("sentinel text");
  EXPECT_FALSE(Is(same_text, kSentinel));
  EXPECT_TRUE(Is(kSentinel, kSentinel));
}

TEST(ErrorTest, ErrorfWrapsErrorArgumentsThroughSeveralLayers) {
  // Only kSentinel is an Error argument, so it alone becomes a cause; the quoted text is merely
  // formatted.
  const Error inner = Errorf("{}: got {}", kSentinel, "\"x\"");
  const Error outer = Errorf("invalid manifest: {}", inner);
  EXPECT_EQ(outer.message(), "invalid manifest: sentinel text: got \"x\"");
  EXPECT_TRUE(Is(outer, kSentinel));
  EXPECT_TRUE(Is(outer, inner));
}

TEST(ErrorTest, PrintingAMessageDoesNotWrap) {
  const Error logged = Errorf("failed: {}", kSentinel.message());
  EXPECT_EQ(logged.message(), "failed: sentinel text");
  EXPECT_FALSE(Is(logged, kSentinel));
}

TEST(ErrorTest, JoinKeepsEveryFailureReachableAndSkipsSuccesses) {
  const Error other = Error::New("other");
  // The empty errors add neither a cause nor a blank line to the message.
  const Error joined = Join({Error(), kSentinel, Error(), other});
  EXPECT_EQ(joined.message(), "sentinel text\nother");
  EXPECT_TRUE(Is(joined, kSentinel));
  EXPECT_TRUE(Is(joined, other));
  EXPECT_FALSE(Join({Error(), Error()}));
}

TEST(ErrorTest, AsFindsTypedDetailThroughWrapping) {
  StatusDetail detail;
  detail.status = 409;
  const Error typed = Error::WithDetail("conflict", detail);
  // The wrapper has no detail of its own, so As has to descend into the cause.
  const Error wrapped = Errorf("submit: {}", typed);
  ASSERT_NE(As<StatusDetail>(wrapped), nullptr);
  EXPECT_EQ(As<StatusDetail>(wrapped)->status, 409);
  EXPECT_EQ(As<StatusDetail>(kSentinel), nullptr);
}

Result<int> ParseSmall(int value) {
  if (value > 9) return Errorf("{}: {}", kSentinel, value);
  return value;
}

Error CheckSmall(int value) {
  TRY(ParseSmall(value));
  return {};
}

Result<int> DoubleSmall(int value) {
  int parsed = TRY(ParseSmall(value));
  // For 12 the TRY above has already returned, so this one runs only for values up to 9, such as
  // the 4 that ends as 8.
  TRY(CheckSmall(value));
  return parsed * 2;
}

TEST(ResultTest, TryPropagatesFailuresAndYieldsValues) {
  EXPECT_EQ(DoubleSmall(4).value(), 8);
  const Result<int> failed = DoubleSmall(12);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "sentinel text: 12");
  EXPECT_TRUE(Is(failed.err(), kSentinel));
  EXPECT_FALSE(CheckSmall(3));
  EXPECT_TRUE(Is(CheckSmall(30), kSentinel));
}

}  // namespace
}  // namespace tavelund::core
