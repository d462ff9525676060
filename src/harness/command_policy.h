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
// blanks, binary junk and invalid UTF-8, ends in one of the three decisions.
//
// The line is first checked as written (refused patterns, remote-script pipe, system threats),
// then read as the shell will read it: every command it would run (lists, pipelines, $(...),
// backquotes, <(...), functions, scripts handed to sh -c, bash -c, eval) with quotes removed and
// the line's own variables filled in is checked again, and refused when it deletes "/", home or
// the projects folder recursively, powers the machine off, makes or wipes file systems or
// writes raw disks, or runs downloaded or decoded text. Relative paths are placed below a
// project in the projects folder, following cd, so `cd .. && rm -rf *` is a wipe too.
//
// A line that is not refused but whose effect only shows when it runs (code handed to an
// interpreter, a program or a deleted path known only then, writes outside the project, git
// settings that start programs, package scripts rewritten, endless data) requires approval with
// a reason naming that doubt. Allowed only when the whole line is one simple command of an
// allow-listed program that runs nothing else; any other command requires approval. "Allowed"
// means run without asking, inside the sandbox the runner puts every command in.
CommandDecision EvaluateCommand(std::string_view command);

}  // namespace tavelund::harness
