// EvaluateCommand on arbitrary bytes: exactly one verdict, the command kept as received, and a
// denial whenever a refused pattern is visibly present.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/strings.h"
#include "harness/command_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund;
  const std::string_view command(reinterpret_cast<const char*>(data), size);
  const harness::CommandDecision decision = harness::EvaluateCommand(command);
  if (decision.Allowed + decision.Denied + decision.RequiresApproval != 1) std::abort();
  if (decision.Command != command || decision.Reason.empty()) std::abort();
  const std::string lower = core::ToLowerAscii(core::TrimSpace(command));
  if ((lower.find("shutdown") != std::string::npos || lower.find("del /s") != std::string::npos) &&
      !decision.Denied) {
    std::abort();
  }
  (void)json::Write(decision);
  return 0;
}
