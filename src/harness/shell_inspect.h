// Reads a command line as the shell will and looks at every command it would run: each command
// of a list or pipeline, of $(...), `...` and <(...), of functions and compound commands, and the
// scripts handed to `sh -c`, `bash -c`, `eval`, `su -c`, git aliases and the like.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "harness/shell_cautions.h"
#include "harness/shell_programs.h"
#include "harness/shell_targets.h"

namespace tavelund::harness::shell {

enum class Danger {
  kNone,
  kPattern,             // a refused pattern of the policy, once quotes and variables are read
  kDeleteProtected,     // recursive deletion of "/", home or the projects folder
  kPowerOff,            // power-off or reboot
  kDiskWrite,           // making or wiping file systems, raw disk writes
  kRemotePipe,          // a download piped into a shell or an interpreter
  kRemoteSubstitution,  // a download substituted into a shell or an interpreter
  kDecodedScript,       // decoded text run by a shell or an interpreter
  kTooComplex,          // nesting or size past what any real command needs
};

struct Finding {
  Danger danger = Danger::kNone;
  std::string detail;  // kPattern: the policy's reason; otherwise what was found ("rm -r ~")
};

struct InspectOptions {
  Places places;     // protected_dirs[0] is home; relative paths land below project_dir
  std::string home;  // what "~" and an unset $HOME stand for
  // The policy's own pattern checks on one command's text; the refusal reason, or empty.
  std::function<std::string(std::string_view)> pattern_check;
};

struct Inspection {
  Finding finding;       // the first danger met, in reading order
  Concern concern;       // the first doubt met, when nothing is refused
  bool complete = true;  // false when the shell would refuse a line as malformed
  // True when the whole line is one simple command that runs nothing else: no list, pipe,
  // substitution, expansion, assignment, bash-only form, or redirection leaving the folder.
  bool one_simple_command = false;
  Fields argv;  // that command's words when one_simple_command
};

Inspection Inspect(std::string_view text, const InspectOptions& options);

}  // namespace tavelund::harness::shell
