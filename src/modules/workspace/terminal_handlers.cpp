// Terminal commands in a project.
#include "builder/shell_runner.h"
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
  // The sandbox opens the project named by slug or root, whatever folder inside it the command
  // starts in; a bare cwd is its own project.
  std::string project;
  if (!request.slug.empty() || !request.root.empty()) project = resolveRoot(request.slug, request.root).value_or("");
  return builder::RunTerminal(ctx, request.command,
                              TerminalFolder(request.cwd, request.slug, request.root),
                              {.approved = request.approved, .project_root = project});
}

core::Result<kernel::Ok> Module::OpenSystemTerminal(const core::Context&,
                                                    const SystemTerminalRequest& request) {
  return kernel::OkOr(
      builder::OpenSystemTerminal(TerminalFolder(request.cwd, request.slug, request.root)));
}

core::Result<harness::CommandDecision> Module::EvaluateCommand(const core::Context&,
                                                               const CommandRequest& request) {
  return builder::JudgeCommand(request.command);
}

}  // namespace tavelund::modules::workspace
