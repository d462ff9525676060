/*
 * Checks DecodePayload with a nested request record: what it leaves untouched, what it fills in
 * and which message a bad payload gets. JsonFields ties the JSON keys to the members of Request
 * and Range, and the Range inside Request brings in dotted paths and unknown keys below the top
 * level. The messages are compared whole, so a change of wording in the decoder shows up here.
 */
#include "kernel/payload.h"

#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "support/error_matchers.h"

namespace tavelund::kernel::payload_test {

struct Range {
  int from = 0;
  int to = 0;
};
constexpr auto JsonFields(std::type_identity<Range>) {
  return std::tuple{json::Field("from", &Range::from), json::Field("to", &Range::to)};
}

// The member types decide the type names in the messages: int64 for limit, slice for files, struct
// for range and int for the members of Range.
struct Request {
  std::string slug = "default-slug";
  bool force = false;
  std::int64_t limit = 0;
  std::vector<std::string> files;
  Range range;
};
constexpr auto JsonFields(std::type_identity<Request>) {
  return std::tuple{json::Field("slug", &Request::slug), json::Field("force", &Request::force),
                    json::Field("limit", &Request::limit), json::Field("files", &Request::files),
                    json::Field("range", &Request::range)};
}

namespace {

TEST(DecodePayloadTest, BlankAndEmptyObjectLeaveDefaults) {
  // The payload is trimmed before it is compared with "{}", so these four return before the JSON
  // parser is called and slug keeps its initial value.
  for (std::string_view payload : {"", "   ", " \n{} \t", "{}"}) {
    Request request;
    EXPECT_FALSE(DecodePayload(payload, request)) << payload;
    EXPECT_EQ(request.slug, "default-slug");
  }
}

TEST(DecodePayloadTest, DecodesNestedValues) {
  Request request;
  ASSERT_FALSE(DecodePayload(R"( {"slug":"my-app","force":true,"files":["a","b"],"range":{"to":3}} )",
                             request));
  EXPECT_EQ(request.slug, "my-app");
  EXPECT_TRUE(request.force);
  EXPECT_EQ(request.files.size(), 2u);
  EXPECT_EQ(request.range.to, 3);
}

TEST(DecodePayloadTest, ReasonsForEveryKindOfBadPayload) {
  struct Case {
    std::string payload;
    std::string message;
  };
  // A top-level value of the wrong type, such as ["slug"], has no field path, so its message names
  // no key. In {"slug":"a"}{"slug":"b"} the first object binds without error and the second is
  // what the trailing check refuses.
  const Case cases[] = {
      {R"({"slug":5})", "invalid_operation_payload: \"slug\" 값의 형식이 맞지 않습니다 (string를 기대함)"},
      {R"({"range":{"from":"x"}})",
       "invalid_operation_payload: \"range.from\" 값의 형식이 맞지 않습니다 (int를 기대함)"},
      {R"({"files":"a"})", "invalid_operation_payload: \"files\" 값의 형식이 맞지 않습니다 (slice를 기대함)"},
      {R"({"limit":1.5})", "invalid_operation_payload: \"limit\" 값의 형식이 맞지 않습니다 (int64를 기대함)"},
      {R"({"range":true})", "invalid_operation_payload: \"range\" 값의 형식이 맞지 않습니다 (struct를 기대함)"},
      {R"(["slug"])", "invalid_operation_payload: 요청 본문의 형식이 맞지 않습니다"},
      {R"("text")", "invalid_operation_payload: 요청 본문의 형식이 맞지 않습니다"},
      {"not json", "invalid_operation_payload: 요청 본문이 올바른 JSON이 아닙니다"},
      {R"({"slug":"a",})", "invalid_operation_payload: 요청 본문이 올바른 JSON이 아닙니다"},
      {R"({"name":"x"})", "invalid_operation_payload: 선언되지 않은 항목이 있습니다 (unknown field \"name\")"},
      {R"({"range":{"step":1}})",
       "invalid_operation_payload: 선언되지 않은 항목이 있습니다 (unknown field \"step\")"},
      {R"({"slug":"my)", "invalid_operation_payload: 요청 본문이 중간에 끊겼습니다"},
      {R"({"slug":"a","range":{)", "invalid_operation_payload: 요청 본문이 중간에 끊겼습니다"},
      {R"({"slug":"a"}{"slug":"b"})", "invalid_operation_payload: 요청 본문 뒤에 읽지 못한 내용이 있습니다"},
      {R"({"slug":"a"} x)", "invalid_operation_payload: 요청 본문 뒤에 읽지 못한 내용이 있습니다"},
  };
  for (const Case& c : cases) {
    // A fresh record per case, so values bound before a failure do not reach the next one.
    Request request;
    const core::Error err = DecodePayload(c.payload, request);
    EXPECT_THAT(err, test_support::IsError(ErrInvalidPayload)) << c.payload;
    EXPECT_EQ(err.message(), c.message) << c.payload;
  }
}

TEST(DecodePayloadTest, FirstProblemInDocumentOrderWins) {
  Request request;
  EXPECT_EQ(DecodePayload(R"({"extra":1,"slug":2})", request).message(),
            "invalid_operation_payload: 선언되지 않은 항목이 있습니다 (unknown field \"extra\")");
  // This payload has three faults. Binding reports slug, the earlier key, and the trailing text is
  // looked at only after binding succeeds.
  EXPECT_EQ(DecodePayload(R"({"slug":2,"extra":1} trailing)", request).message(),
            "invalid_operation_payload: \"slug\" 값의 형식이 맞지 않습니다 (string를 기대함)");
}

}  // namespace
}  // namespace tavelund::kernel::payload_test
