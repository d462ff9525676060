// Operations on the project list.
#include "builder/build_failure.h"
#include "builder/build_runner.h"
#include "core/subprocess.h"
#include "git/repository.h"
#include "modules/workspace/workspace_module.h"
#include "templates/catalogue.h"

namespace tavelund::modules::workspace {

using tavelund::workspace::Project;

namespace {

// What this machine lacks to run `build_command`, in the build's own words; "" when nothing.
std::string MissingBuildProgram(std::string_view build_command) {
  std::string program(build_command.substr(0, build_command.find(' ')));
  // A pnpm build falls back to npm when pnpm is missing, so npm is what must be there.
  if (program == "pnpm") program = "npm";
  if (program.empty() || core::LookPath(program)) return "";
  return builder::MissingProgramExplanation(program);
}

}  // namespace

core::Result<Module::Projects> Module::ListProjects(const core::Context&) {
  return registry_->ListProjects();
}

core::Result<CreatedProject> Module::CreateProject(const core::Context& ctx,
                                                   const CreateRequest& request) {
  Project project = TRY(registry_->CreateProject(request.name, request.slug, request.template_id));
  // The repository comes with the project, so the harness hooks guard its very first commit. A
  // machine without git still gets its project; the Git tab then says what is missing.
  (void)git::InitRepo(ctx, project.Path);
  // Told now rather than at the first build: the command the build panel will run decides.
  CreatedProject created{project};
  created.Notice = MissingBuildProgram(builder::DetectBuildCommand(project.Path));
  return created;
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
  std::vector<templates::TemplateInfo> summaries = templates::TemplateSummaries();
  for (templates::TemplateInfo& summary : summaries) {
    summary.Notice = MissingBuildProgram(summary.RecommendedBuildCmd);
  }
  return summaries;
}

}  // namespace tavelund::modules::workspace
