// What the loopback server answers to the browser's redirect, as pure functions: the query is
// read, the state and nonce checked, and the page and outcome chosen. The server only carries
// the answer out, so every rule here is tested without a socket.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"

namespace tavelund::auth {

// Values of one accepted /callback request: the first value of each query parameter, or "".
struct CallbackResult {
  std::string Code;          // code
  std::string State;         // state
  std::string Nonce;         // nonce
  std::string SessionToken;  // session
  std::string CSRFToken;     // csrf
};

// The query text (after "?") as key/value pairs in order, decoded as form values: "+" is a
// blank, %XX a byte; a pair with a broken escape is skipped.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view query);

// The first value of `key` in `pairs`, or "".
std::string FirstValue(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::string_view key);

// `text` with &, ', <, > and " replaced by their entities.
std::string HtmlEscape(std::string_view text);

// Whether `a` and `b` are the same bytes, in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// The failure page showing `reason` (already escaped) and the success page.
std::string FailurePage(std::string_view escaped_reason);
std::string SuccessPage();

// How one /callback request is answered and what it tells the waiting sign-in.
struct CallbackAnswer {
  int status = 200;
  std::string page;
  std::optional<CallbackResult> result;  // set on success
  core::Error error;                     // set on failure
};

// Judges a /callback request with query `query`. The provider's error comes first, then the
// state (required, exact), then the nonce (checked only when both sides have one).
// Failures: "oauth provider error: <error> (<description>)", or ErrCallbackVerification.
CallbackAnswer JudgeCallback(std::string_view query, std::string_view expected_state,
                             std::string_view expected_nonce);

// The first outcome of a sign-in wait. Offering never blocks; a later outcome is dropped, so a
// second redirect can neither replace the first nor hold up the server's shutdown.
class OutcomeSlot {
 public:
  // True when this outcome was taken (the slot was empty).
  bool Offer(core::Result<CallbackResult> outcome);
  // The first outcome, or the context's error once it is done before one arrives.
  core::Result<CallbackResult> Wait(const core::Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable arrived_;
  std::optional<core::Result<CallbackResult>> outcome_;
};

}  // namespace tavelund::auth
