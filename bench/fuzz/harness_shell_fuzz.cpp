// The shell reader on arbitrary bytes: no crash, bounded work, and a verdict for every input.
// With TAVELUND_FUZZ_DASH=1 set, every input that /bin/sh (dash) accepts (`sh -n`) must also be
// read completely by our reader, so that no line the shell runs can hide from the policy.
#include <spawn.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness/command_policy.h"
#include "harness/shell_inspect.h"
#include "harness/shell_commands.h"

extern char** environ;

namespace {

bool DashAccepts(const std::string& text) {
  const char* argv[] = {"/bin/sh", "-n", "-c", text.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);  // O_WRONLY
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund::harness;
  const std::string text(reinterpret_cast<const char*>(data), size);

  const shell::ParseOutcome parsed = shell::Parse(text);
  shell::InspectOptions options;
  options.home = "/home/teacher";
  options.places.protected_dirs = {"/home/teacher", "/home/teacher/TavelundProjects"};
  options.pattern_check = [](std::string_view) { return std::string(); };
  const shell::Inspection inspection = shell::Inspect(text, options);
  if (inspection.one_simple_command && inspection.argv.empty()) std::abort();

  const CommandDecision decision = EvaluateCommand(text);
  if (decision.Allowed + decision.Denied + decision.RequiresApproval != 1) std::abort();

  static const bool differential = std::getenv("TAVELUND_FUZZ_DASH") != nullptr;
  if (differential && text.find('\0') == std::string::npos && !parsed.complete &&
      !parsed.too_deep && DashAccepts(text)) {
    std::fprintf(stderr, "dash reads what we could not: [%s]\n", text.c_str());
    std::abort();
  }
  return 0;
}
