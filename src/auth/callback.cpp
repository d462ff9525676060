/*
 * Turns the query of a browser redirect into a page for the user and an outcome for the waiting
 * sign-in, then passes that outcome between threads. JudgeCallback parses the query once, picks
 * values by key and stops at the first rule that fails, so an answer carries either a result or an
 * error. The parsing, escaping and page functions keep no state. OutcomeSlot is the one shared
 * object here: a mutex guards its single outcome, the serving thread offers it and the sign-in
 * thread waits for it.
 */
#include "auth/callback.h"

#include <chrono>

#include "auth/errors.h"

namespace tavelund::auth {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which FormDecode uses to reject the
// escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so a decoded "%" is not read again: "%2541" becomes "%41". An empty text
// gives an empty string, which differs from the nullopt of a broken escape.
std::optional<std::string> FormDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%') {
      // Both digits must lie inside the text: in "%4" at index 0, 0 + 2 >= 2 holds and the text is
      // refused, while "%41" has size 3 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexDigit(text[i + 1]);
      const int lo = HexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

constexpr std::string_view kDeniedDefault = "사용자가 인증을 취소했거나 승인하지 않았습니다.";

}  // namespace

// Cuts at "&" before decoding, so an encoded "%26" stays part of its value. "a=1&&b" gives ("a",
// "1") and ("b", ""); the empty piece is dropped.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A semicolon separator is refused, as current form readers do, rather than guessed at.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    // The first "=" splits the pair, so "a=b=c" has the value "b=c". Without one, substr takes the
    // whole pair as the key.
    const std::size_t eq = pair.find('=');
    auto key = FormDecode(pair.substr(0, eq));
    auto value = FormDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // A dropped pair looks like an absent one later: "state=%zz" ends as a missing state and is
    // refused.
    if (!key || !value) continue;
    pairs.emplace_back(std::move(*key), std::move(*value));
  }
  return pairs;
}

std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::string_view key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return {};
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The loop gathers differences with OR instead of leaving at the first one, so the time taken does
// not tell how many leading bytes matched.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// Inserts the reason as it is, so text from the request has to pass through HtmlEscape first.
std::string FailurePage(std::string_view escaped_reason) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>로그인 인증 실패</title>\n</head>\n"
      "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;"
      "justify-content:center;background:#f4f6f8;font-family:sans-serif;color:#1f2933\">\n"
      "<main style=\"background:#fff;border-top:6px solid #d64545;border-radius:12px;"
      "padding:32px 40px;max-width:440px;text-align:center;"
      "box-shadow:0 8px 24px rgba(0,0,0,.08)\">\n"
      "<h1 style=\"font-size:22px;margin:0 0 12px\">인증에 실패했습니다</h1>\n<p>";
  page += escaped_reason;
  page += "<br>이 창을 닫고 에디터에서 다시 시도해 주세요.</p>\n</main>\n</body>\n</html>\n";
  return page;
}

std::string SuccessPage() {
  return "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>타벨룬드 에디터 - 로그인 인증 완료</title>\n</head>\n"
         "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;"
         "justify-content:center;background:#f4f6f8;font-family:sans-serif;color:#1f2933\">\n"
         "<main style=\"background:#fff;border-radius:12px;padding:32px 40px;max-width:440px;"
         "text-align:center;box-shadow:0 8px 24px rgba(0,0,0,.08)\">\n"
         "<div aria-hidden=\"true\" style=\"font-size:40px\">&#10024;</div>\n"
         "<h1 style=\"font-size:22px;margin:8px 0 12px;color:#0f766e\">"
         "Google 로그인 인증이 완료되었습니다</h1>\n"
         "<p>타벨룬드 에디터에서 인증을 확인했습니다.<br>"
         "잠시 후 이 브라우저 창이 자동으로 닫힙니다.</p>\n</main>\n"
         "<script>window.addEventListener('load',function(){"
         "setTimeout(function(){window.close();},1200);});</script>\n"
         "</body>\n</html>\n";
}

CallbackAnswer JudgeCallback(std::string_view query, std::string_view expected_state,
                             std::string_view expected_nonce) {
  const auto pairs = ParseQuery(query);
  CallbackAnswer answer;
  // An empty "error=" counts as no error, and judging goes on with the state.
  if (std::string provider_error = FirstValue(pairs, "error"); !provider_error.empty()) {
    std::string description = FirstValue(pairs, "error_description");
    if (description.empty()) description = kDeniedDefault;
    answer.status = 400;
    answer.page = FailurePage(HtmlEscape(description));
    // The error keeps the plain description, since the escaping belongs to the HTML page.
    answer.error = core::Errorf("oauth provider error: {} ({})", provider_error, description);
    return answer;
  }
  CallbackResult result{
      .Code = FirstValue(pairs, "code"),
      .State = FirstValue(pairs, "state"),
      .Nonce = FirstValue(pairs, "nonce"),
      .SessionToken = FirstValue(pairs, "session"),
      .CSRFToken = FirstValue(pairs, "csrf"),
  };
  // The emptiness test is needed as well: two empty strings compare equal, so an empty expected
  // state would otherwise accept a redirect without one.
  if (result.State.empty() || !ConstantTimeEquals(result.State, expected_state)) {
    answer.status = 400;
    answer.page = FailurePage("잘못된 인증 요청 상태(State)입니다.");
    answer.error = ErrCallbackVerification;
    return answer;
  }
  if (!expected_nonce.empty() && !result.Nonce.empty() &&
      !ConstantTimeEquals(result.Nonce, expected_nonce)) {
    answer.status = 400;
    answer.page = FailurePage("잘못된 인증 서명(Nonce)입니다.");
    answer.error = ErrCallbackVerification;
    return answer;
  }
  answer.page = SuccessPage();
  answer.result = std::move(result);
  return answer;
}

bool OutcomeSlot::Offer(core::Result<CallbackResult> outcome) {
  {
    std::lock_guard lock(mu_);
    if (outcome_) return false;
    outcome_ = std::move(outcome);
  }
  // Notifies after the lock is released, so a woken waiter can take the mutex at once.
  arrived_.notify_all();
  return true;
}

core::Result<CallbackResult> OutcomeSlot::Wait(const core::Context& ctx) {
  std::unique_lock lock(mu_);
  // The context offers no wake-up of its own, so its end is noticed within one short tick.
  while (!outcome_) {
    // The loop looks at the outcome before the context, so an outcome already stored wins even if
    // the context has ended.
    if (core::Error err = ctx.Err()) return err;
    arrived_.wait_for(lock, std::chrono::milliseconds(20));
  }
  // Returns a copy and leaves the slot filled, so later offers are still turned away.
  return *outcome_;
}

}  // namespace tavelund::auth
