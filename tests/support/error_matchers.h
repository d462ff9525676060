// GoogleTest matchers for error values, so a failed assertion shows the message that came back
// instead of "false".
#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "core/error.h"

namespace tavelund::test_support {

// Matches an error that is `sentinel` or wraps it (core::Is). On a mismatch it prints the actual
// message, or says that the call succeeded.
MATCHER_P(IsError, sentinel, "is or wraps \"" + sentinel.message() + "\"") {
  if (!arg) {
    *result_listener << "which is success";
    return false;
  }
  *result_listener << "whose message is \"" << arg.message() << "\"";
  return core::Is(arg, sentinel);
}

// Matches success; on a failure it prints the message.
MATCHER(IsOk, "is success") {
  if (arg) *result_listener << "whose message is \"" << arg.message() << "\"";
  return !arg;
}

}  // namespace tavelund::test_support
