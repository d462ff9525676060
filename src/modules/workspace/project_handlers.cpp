// Operations on the project list.
#include "core/subprocess.h"
#include "templates/catalogue.h"
#include "modules/workspace/handlers.h"
#include "modules/workspace/payloads.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules::workspace {

using handlers::Reply;
using handlers::ReplyOk;
using handlers::Decode;

Module::Answer Module::ListProjects(const core::Context&, std::string_view) {
  return Reply(registry_->ListProjects());
}

Module::Answer Module::CreateProject(const core::Context&, std::string_view payload) {
  core::Result<CreateRequest> request = Decode<CreateRequest>(payload);
  if (!request) return {"", request.error()};
  return Reply(registry_->CreateProject(request->name, request->slug, request->template_id));
}

Module::Answer Module::GetProject(const core::Context&, std::string_view payload) {
  core::Result<SlugRequest> request = Decode<SlugRequest>(payload);
  if (!request) return {"", request.error()};
  return Reply(registry_->GetProject(request->slug));
}

Module::Answer Module::RenameProject(const core::Context&, std::string_view payload) {
  core::Result<RenameRequest> request = Decode<RenameRequest>(payload);
  if (!request) return {"", request.error()};
  return Reply(registry_->RenameProject(request->slug, request->name));
}

Module::Answer Module::DeleteProject(const core::Context&, std::string_view payload) {
  core::Result<SlugRequest> request = Decode<SlugRequest>(payload);
  if (!request) return {"", request.error()};
  return ReplyOk(registry_->DeleteProject(request->slug));
}

Module::Answer Module::OpenProjectFolder(const core::Context&, std::string_view payload) {
  core::Result<SlugRequest> request = Decode<SlugRequest>(payload);
  if (!request) return {"", request.error()};
  core::Result<tavelund::workspace::Project> project = registry_->GetProject(request->slug);
  if (!project) return {"", project.error()};
  // The desktop's file manager; whether it came up is not the teacher's problem to read about.
  (void)core::StartProcess(core::Command{.program = "xdg-open", .args = {project->Path}});
  return ReplyOk({});
}

Module::Answer Module::ListTemplates(const core::Context&, std::string_view) {
  // Only the summaries: the files stay in the program.
  return {json::Write(templates::TemplateSummaries()), {}};
}

}  // namespace tavelund::modules::workspace
