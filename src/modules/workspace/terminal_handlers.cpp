// Terminal commands in a project.
#include "builder/terminal.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

std::string Module::TerminalFolder(std::string_view cwd, std::string_view slug,
                                   std::string_view root) const {
  if (!cwd.empty()) return std::string(cwd);
  // Without a project the command still runs, in the projects folder.
  return resolveRoot(slug, root).value_or("");
}

core::Partial<builder::TerminalResult> Module::RunTerminal(const core::Context& ctx,
                                                           const TerminalRequest& request) {
  return builder::RunTerminal(ctx, request.command,
                              TerminalFolder(request.cwd, request.slug, request.root));
}

core::Result<kernel::Ok> Module::OpenSystemTerminal(const core::Context&,
                                                    const SystemTerminalRequest& request) {
  return kernel::OkOr(
      builder::OpenSystemTerminal(TerminalFolder(request.cwd, request.slug, request.root)));
}

core::Result<harness::CommandDecision> Module::EvaluateCommand(const core::Context&,
                                                               const CommandRequest& request) {
  return harness::EvaluateCommand(request.command);
}

}  // namespace tavelund::modules::workspace
