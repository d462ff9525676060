// Judges a shell command line before anything runs: allowed, denied, or needing the teacher's
// approval, with the Korean reason shown to the teacher.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::harness {

// Exactly one of the three flags is true.
struct CommandDecision {
  bool Allowed = false;
  bool Denied = false;
  bool RequiresApproval = false;
  std::string Reason;
  std::string Command;  // as received, not trimmed
};

constexpr auto JsonFields(std::type_identity<CommandDecision>) {
  return std::tuple{json::Field("allowed", &CommandDecision::Allowed),
                    json::Field("denied", &CommandDecision::Denied),
                    json::Field("requiresApproval", &CommandDecision::RequiresApproval),
                    json::Field("reason", &CommandDecision::Reason),
                    json::Field("command", &CommandDecision::Command)};
}

// The verdict on `command` under the process-wide policy. Never fails: any text, including
// blanks, binary junk and invalid UTF-8, ends in one of the three decisions. Only the first word
// decides an allowed verdict, so chained commands are caught only by the refusal patterns.
CommandDecision EvaluateCommand(std::string_view command);

}  // namespace tavelund::harness
