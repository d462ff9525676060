/*
 * Turns a refused relay request into an error a teacher can read and a caller can inspect. The
 * body is decoded first and searched for a well-formed machine code; that code, or failing it the
 * HTTP status, picks the Korean explanation. NewRelayStatusError joins these steps and attaches
 * status and code as typed detail, so callers can branch on them without parsing the message.
 */
#include "market/relay_status_error.h"

#include <array>
#include <utility>

#include "core/json.h"
#include "market/relay_error_body.h"

namespace tavelund::market {

namespace {

constexpr std::string_view kSignInExpired =
    "마켓 로그인이 만료되었습니다. 다시 로그인한 뒤 신청해 주세요";

// Keep the size equal to the number of entries. A larger one would add empty pairs, and an empty
// code would then match one of them and hide the status text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodeTexts = {{
    {"authentication_required", kSignInExpired},
    {"csrf_failed", kSignInExpired},
    {"not_submission_owner", "이 출품을 바꿀 권한이 없습니다"},
    {"idempotency_conflict",
     "이 배포는 이미 마켓 등록을 신청했습니다. 크리에이터 화면에서 상태를 확인해 주세요"},
    {"artifact_required", "파일 업로드가 끝나지 않았습니다. 다시 신청해 주세요"},
    {"paid_pilot_unavailable", "무료 파일럿에서는 무료 출품만 가능합니다"},
    {"scanner_unavailable", "마켓의 파일 검사 서버가 잠시 멈췄습니다. 잠시 뒤 다시 신청해 주세요"},
    {"copyright_invalid", "저작권 신고 내용을 확인해 주세요"},
    {"precondition_failed", "마켓의 출품이 그 사이 바뀌었습니다. 상태를 다시 확인해 주세요"},
    {"submission_withdrawn", "이 신청은 마켓에서 철회됐습니다"},
    {"artifact_not_owned",
     "앞서 올린 파일을 마켓이 찾지 못했습니다. 다시 신청하면 파일을 새로 올립니다"},
}};

// The length check comes first, so text[0] always exists. Blanks and capitals fail, which keeps a
// prose `error` such as "Something Failed" from passing as a code.
bool IsRelayCode(std::string_view text) {
  if (text.size() < 2 || text.size() > 64) return false;
  if (text[0] < 'a' || text[0] > 'z') return false;
  for (char c : text.substr(1)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A string member of `object`, or "" when absent or of another kind.
std::string_view TextMember(const json::Value& object, std::string_view key) {
  if (object.kind != json::Kind::kObject) return {};
  // With duplicate keys the last string wins, and a later value of another kind does not clear it.
  // The view points into `object`, which must outlive it.
  std::string_view found;
  for (const json::Member& member : object.members) {
    if (member.key == key && member.value.kind == json::Kind::kString) found = member.value.text;
  }
  return found;
}

}  // namespace

std::optional<std::string_view> RelayCodeText(std::string_view code) {
  for (const auto& [known, text] : kCodeTexts) {
    if (known == code) return text;
  }
  return std::nullopt;
}

std::string RelayErrorCode(std::string_view body) {
  RelayErrorBody decoded;
  if (json::Read(body, decoded)) return {};
  const std::string_view nested = TextMember(decoded.error, "code");
  const std::string_view flat =
      decoded.error.kind == json::Kind::kString ? std::string_view(decoded.error.text) : std::string_view();
  // An absent member is an empty view here and fails the length check. The match is copied because
  // the views point into `decoded`, which ends with this call.
  for (std::string_view candidate : {std::string_view(decoded.code), nested, flat}) {
    if (IsRelayCode(candidate)) return std::string(candidate);
  }
  return {};
}

std::string RelayStatusMessage(int status, std::string_view code) {
  const std::string head = "마켓 요청 실패 (" + std::to_string(status) + ")";
  // The code is tried before the status because it is more exact: a 403 with "csrf_failed" asks
  // for a new sign-in, while a bare 403 explains nothing.
  if (auto text = RelayCodeText(code)) return head + ": " + std::string(*text);
  if (status == 401) return head + ": " + std::string(kSignInExpired);
  if (status == 413) return head + ": 파일이 너무 큽니다";
  if (status == 503) return head + ": 마켓 서버가 지금 출품을 받지 않습니다. 잠시 뒤 다시 신청해 주세요";
  // 503 has to be handled above this line, or it would get the general server text. Everything
  // else below 500, such as 422 or a refused redirect, stays bare.
  if (status < 500) return head;
  return head + ": 마켓 서버에 문제가 생겼습니다. 잠시 뒤 다시 신청해 주세요";
}

core::Error NewRelayStatusError(int status, std::string_view body) {
  RelayStatus detail{.status = status, .code = RelayErrorCode(body)};
  // Built before `detail` is moved from, since it reads the code.
  std::string message = RelayStatusMessage(status, detail.code);
  return core::Error::WithDetail(std::move(message), std::move(detail));
}

}  // namespace tavelund::market
