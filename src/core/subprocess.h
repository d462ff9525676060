// Child processes: an argument vector (never a shell unless the caller runs one), a working
// folder, extra environment entries, empty standard input, captured output, and a context whose
// cancellation or deadline ends the child's whole process group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"

namespace tavelund::core {

enum class OutputMode {
  kCombined,  // standard output and error in one text, in the order they were written
  kSeparate,  // two texts
  kDiscard,   // neither is kept
};

// Work done in the child before exec, such as confining what the program may touch. The child
// shares the memory of a multi-threaded process until exec: only async-signal-safe calls, no
// allocation, and nothing written that the parent reads.
class ChildSetup {
 public:
  virtual ~ChildSetup() = default;
  // Returns 0, or the errno value that stops the child before exec.
  virtual int InChild() const noexcept = 0;
  // What the failure of InChild is called in the run's error ("<text>: <reason>").
  virtual std::string FailureText() const = 0;
};

struct Command {
  std::string program;  // looked up on PATH when it holds no "/"
  std::vector<std::string> args;
  std::filesystem::path working_dir;   // empty: this process's folder
  std::vector<std::string> extra_env;  // "NAME=value", replacing inherited entries of that name
  std::vector<std::string> unset_env;  // names of inherited entries the child does not get
  OutputMode output = OutputMode::kCombined;
  // When the context ends: SIGTERM to the group, then SIGKILL after this grace period.
  std::chrono::milliseconds terminate_grace{2000};
  // How long to keep reading after the child exited while something it started still holds its
  // output open; then the output is taken as it is.
  std::chrono::milliseconds wait_delay{1000};
  // Keep at most this many bytes of each output (0: no limit): the beginning and the end are kept,
  // with `truncation_notice` between them.
  std::size_t output_limit = 0;
  std::string truncation_notice;
  // Runs in the child before exec; the child then also gets a session of its own, so it has no
  // controlling terminal to push keystrokes into.
  std::shared_ptr<const ChildSetup> child_setup;
};

struct ProcessOutput {
  std::string combined;  // kCombined
  std::string out;       // kSeparate: standard output
  std::string err;       // kSeparate: standard error
  int exit_code = -1;    // -1 when the child did not exit normally (a signal, a start failure)
};

// How a child ended when it did not succeed; found with As<ExitDetail>.
struct ExitDetail {
  int exit_code = -1;  // set for "exit status N"
  int signal = 0;      // set for "signal: killed" and the like
};

// Runs the command to its end. Errors (with whatever output was captured):
// "exec: \"NAME\": executable file not found in $PATH", "fork/exec PATH: <reason>",
// "chdir DIR: <reason>", "<ChildSetup::FailureText()>: <reason>" for a start failure;
// "exit status N" and "signal: killed" style texts
// carrying an ExitDetail. When the context ended the child, the error is the signal's text; the
// caller tells a time-out by the context's own Err().
Partial<ProcessOutput> RunProcess(const Context& ctx, const Command& command);

// Starts the command without waiting for it (output discarded, its own process group); the
// child is reaped in the background. Returns its process id.
Result<pid_t> StartProcess(const Command& command);

// The executable `name` resolves to on PATH (or `name` itself when it holds a "/"), or the
// "executable file not found" error.
Result<std::string> LookPath(std::string_view name);

}  // namespace tavelund::core
