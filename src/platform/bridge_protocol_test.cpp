/*
 * Checks both directions of the bridge's JSON: calls are parsed from literal messages, and replies
 * are built and then compared as whole encoded texts. Exact comparison also pins the member order
 * and the escaping.
 */
#include "platform/bridge_protocol.h"

#include <gtest/gtest.h>

namespace tavelund::platform {
namespace {

TEST(ParseBridgeMessageTest, ReadsMethodAndTextArguments) {
  core::Result<BridgeCall> call = ParseBridgeMessage(
      R"({"method":"InvokeModule","args":["auth","getSession","{\"a\":\"한\"}"]})");
  ASSERT_TRUE(call) << call.error().message();
  EXPECT_EQ(call->method, "InvokeModule");
  // The third argument is JSON carried as text: parsing the message removes one layer of escaping
  // and leaves the inner object as a string.
  EXPECT_EQ(call->args, (std::vector<std::string>{"auth", "getSession", R"({"a":"한"})"}));

  core::Result<BridgeCall> bare = ParseBridgeMessage(R"({"method":"GetAppInfo"})");
  ASSERT_TRUE(bare);
  // Missing "args" and "token" are not errors; the fields just stay empty.
  EXPECT_TRUE(bare->args.empty());
  EXPECT_TRUE(bare->token.empty());

  core::Result<BridgeCall> signed_call =
      ParseBridgeMessage(R"({"method":"GetAppInfo","args":[],"token":"abc"})");
  ASSERT_TRUE(signed_call);
  EXPECT_EQ(signed_call->token, "abc");
}

TEST(ParseBridgeMessageTest, RefusesMalformedMessagesWithAKoreanReason) {
  // The cases cover text that is not JSON, JSON that is not an object, a missing method, and each
  // member with the wrong kind. Text after a complete object has to be caught by the JSON parser,
  // since ParseBridgeMessage checks only the parsed value.
  for (std::string_view message :
       {"", "not json", "[]", R"({"args":[]})", R"({"method":1})", R"({"method":"X","args":"a"})",
        R"({"method":"X","args":[1]})", R"({"method":"X"} trailing)",
        R"({"method":"X","token":7})"}) {
    core::Result<BridgeCall> call = ParseBridgeMessage(message);
    ASSERT_FALSE(call) << message;
    EXPECT_TRUE(call.error().message().starts_with("브리지 호출 형식이 올바르지 않습니다"))
        << message;
  }
}

TEST(EncodeBridgeReplyTest, ValuesErrorsAndErrorsWithResults) {
  EXPECT_EQ(EncodeBridgeReply(BridgeReply::Value(R"({"version":"0.1.96"})")),
            R"({"ok":true,"value":{"version":"0.1.96"}})");
  // An empty value becomes null, because nothing after the colon would not be valid JSON.
  EXPECT_EQ(EncodeBridgeReply(BridgeReply::Value("")), R"({"ok":true,"value":null})");
  // The code is the sentinel's name, found through wrapping; an error of no sentinel says so.
  const core::Error sentinel = core::Error::Sentinel("ErrSomething", "미등록 모듈입니다");
  EXPECT_EQ(EncodeBridgeReply(BridgeReply::Failure(core::Errorf("{}: \"x\"", sentinel))),
            R"({"ok":false,"code":"ErrSomething","message":"미등록 모듈입니다: \"x\""})");
  // The result travels beside the message, with its newline and angle brackets escaped. The
  // expected text is a raw string, so its backslashes are literal characters of the reply.
  EXPECT_EQ(EncodeBridgeReply(BridgeReply::Failure(core::Error::New("빌드 실패"), "line1\n<b>")),
            R"({"ok":false,"code":"ErrUnclassified","message":"빌드 실패","result":"line1\n\u003cb\u003e"})");
  // An empty message still rejects; the interface shows its own text for it.
  EXPECT_EQ(EncodeBridgeReply(BridgeReply::Failure(core::Error::New(""))),
            R"({"ok":false,"code":"ErrUnclassified","message":""})");
}

TEST(BridgeReplyTest, UnknownMethodsAndInternalErrorsHaveFixedKoreanTexts) {
  EXPECT_EQ(EncodeBridgeReply(UnknownMethodReply("Shutdown")),
            R"({"ok":false,"code":"ErrUnknownBridgeMethod","message":"알 수 없는 브리지 호출입니다: Shutdown"})");
  EXPECT_EQ(EncodeBridgeReply(InternalErrorReply("boom")),
            R"({"ok":false,"code":"ErrBridgeInternal","message":"내부 오류가 발생했습니다: boom"})");
  // Without a detail the text ends in a full stop instead of a dangling colon.
  EXPECT_EQ(EncodeBridgeReply(InternalErrorReply("")),
            R"({"ok":false,"code":"ErrBridgeInternal","message":"내부 오류가 발생했습니다."})");
}

}  // namespace
}  // namespace tavelund::platform
