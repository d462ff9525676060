// Terminal commands in a project.
#include "builder/terminal.h"
#include "harness/command_policy.h"
#include "modules/workspace/handlers.h"
#include "modules/workspace/payloads.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

using handlers::ReplyOk;
using handlers::Decode;

std::string Module::TerminalFolder(std::string_view cwd, std::string_view slug,
                                   std::string_view root) const {
  if (!cwd.empty()) return std::string(cwd);
  // Without a project the command still runs, in the projects folder.
  return resolveRoot(slug, root).value_or("");
}

Module::Answer Module::RunTerminal(const core::Context& ctx, std::string_view payload) {
  core::Result<TerminalRequest> request = Decode<TerminalRequest>(payload);
  if (!request) return {"", request.error()};
  const std::string cwd = TerminalFolder(request->cwd, request->slug, request->root);
  core::Partial<builder::TerminalResult> run = builder::RunTerminal(ctx, request->command, cwd);
  return {json::Write(run.value), run.error};
}

Module::Answer Module::OpenSystemTerminal(const core::Context&, std::string_view payload) {
  core::Result<SystemTerminalRequest> request = Decode<SystemTerminalRequest>(payload);
  if (!request) return {"", request.error()};
  return ReplyOk(builder::OpenSystemTerminal(TerminalFolder(request->cwd, request->slug, request->root)));
}

// The terminal asks before it acts: the policy's verdict, without running anything.
Module::Answer Module::EvaluateCommand(const core::Context&, std::string_view payload) {
  core::Result<CommandRequest> request = Decode<CommandRequest>(payload);
  if (!request) return {"", request.error()};
  return {json::Write(harness::EvaluateCommand(request->command)), {}};
}

}  // namespace tavelund::modules::workspace
