// Operations on the project list.
#include "core/subprocess.h"
#include "modules/workspace/workspace_module.h"
#include "templates/catalogue.h"

namespace tavelund::modules::workspace {

using tavelund::workspace::Project;

core::Result<Module::Projects> Module::ListProjects(const core::Context&) {
  return registry_->ListProjects();
}

core::Result<Project> Module::CreateProject(const core::Context&, const CreateRequest& request) {
  return registry_->CreateProject(request.name, request.slug, request.template_id);
}

core::Result<Project> Module::GetProject(const core::Context&, const SlugRequest& request) {
  return registry_->GetProject(request.slug);
}

core::Result<Project> Module::RenameProject(const core::Context&, const RenameRequest& request) {
  return registry_->RenameProject(request.slug, request.name);
}

core::Result<kernel::Ok> Module::DeleteProject(const core::Context&, const SlugRequest& request) {
  return kernel::OkOr(registry_->DeleteProject(request.slug));
}

core::Result<kernel::Ok> Module::OpenProjectFolder(const core::Context&, const SlugRequest& request) {
  const Project project = TRY(registry_->GetProject(request.slug));
  // The desktop's file manager; whether it came up is not the teacher's problem to read about.
  (void)core::StartProcess(core::Command{.program = "xdg-open", .args = {project.Path}});
  return kernel::Ok{};
}

core::Result<std::vector<templates::TemplateInfo>> Module::ListTemplates(const core::Context&) {
  // Only the summaries: the files stay in the program.
  return templates::TemplateSummaries();
}

}  // namespace tavelund::modules::workspace
