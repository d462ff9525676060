/*
 * Turns decoding failures into ErrInvalidPayload errors with a Korean reason, and refuses text
 * left over after the first JSON value.
 */
#include "kernel/payload.h"

#include <fmt/format.h>

#include "kernel/errors.h"

namespace tavelund::kernel::detail {

namespace {

// The order of the checks decides the reason. Type and syntax faults go by the decoder's reason
// code, while an unknown key is recognised by its message text, and that is tried before the
// cut-off case.
std::string Reason(const core::Error& decode_error) {
  using Reason = json::DecodeError::Reason;
  const json::DecodeError* detail = core::As<json::DecodeError>(decode_error);
  if (detail && detail->reason == Reason::kType) {
    if (detail->field_path.empty()) return "요청 본문의 형식이 맞지 않습니다";
    return fmt::format("{} 값의 형식이 맞지 않습니다 ({}를 기대함)", core::Quote(detail->field_path),
                       detail->expected_kind);
  }
  if (detail && detail->reason == Reason::kSyntax) return "요청 본문이 올바른 JSON이 아닙니다";
  const std::string& message = decode_error.message();
  if (core::Contains(message, "unknown field")) {
    std::string_view text = message;
    // Drops the six characters of "json: ", so the reason shows unknown field "extra" without the
    // prefix.
    if (text.starts_with("json: ")) text.remove_prefix(6);
    return fmt::format("선언되지 않은 항목이 있습니다 ({})", text);
  }
  if (detail && detail->reason == Reason::kUnexpectedEnd) return "요청 본문이 중간에 끊겼습니다";
  return "요청 본문을 읽지 못했습니다";
}

}  // namespace

core::Error InvalidPayload(const core::Error& decode_error) {
  return core::Errorf("{}: {}", ErrInvalidPayload, Reason(decode_error));
}

core::Error CheckNothingFollows(std::string_view payload, std::size_t end) {
  // An end at or past the payload's size skips the loop and counts as success. In {"slug":"a"} x
  // the value ends at 12, the space there is passed over and the x at 13 is refused.
  for (std::size_t pos = end; pos < payload.size(); ++pos) {
    if (!json::IsJsonSpace(payload[pos])) {
      return core::Errorf("{}: 요청 본문 뒤에 읽지 못한 내용이 있습니다", ErrInvalidPayload);
    }
  }
  return {};
}

}  // namespace tavelund::kernel::detail
