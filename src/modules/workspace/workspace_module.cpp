#include "modules/workspace/workspace_module.h"

#include <mutex>

#include "kernel/registry.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::workspace {

std::span<const Module::Operation> Module::Operations() {
  // Manifest order. Operations without a handler answer as undeclared until they are built.
  static const Operation kOperations[] = {
      {"listProjects", "workspace:read", &Module::ListProjects},
      {"createProject", "workspace:write", &Module::CreateProject},
      {"deleteProject", "workspace:write", &Module::DeleteProject},
      {"getProject", "workspace:read", &Module::GetProject},
      {"openProjectFolder", "workspace:read", &Module::OpenProjectFolder},
      {"getTree", "workspace:read", &Module::GetTree},
      {"readFile", "workspace:read", &Module::ReadFile},
      {"writeFile", "workspace:write", &Module::WriteFile},
      {"createFile", "workspace:write", &Module::CreateFile},
      {"createFolder", "workspace:write", &Module::CreateFolder},
      {"listTemplates", "", &Module::ListTemplates},
      {"detectBuild", "", nullptr},
      {"runBuild", "", nullptr},
      {"getArtifacts", "", nullptr},
      {"gitStatus", "", nullptr},
      {"gitCommit", "", nullptr},
      {"gitPush", "", nullptr},
      {"deployProject", "", nullptr},
      {"listCloudApps", "", nullptr},
      {"getLinkedAccount", "workspace:read", nullptr},
      {"linkDevice", "workspace:deploy", nullptr},
      {"saveDeviceToken", "workspace:deploy", nullptr},
      {"unlinkDevice", "workspace:deploy", nullptr},
      {"runTerminal", "workspace:write", &Module::RunTerminal},
      {"renameProject", "workspace:write", &Module::RenameProject},
      {"openBuildResult", "workspace:read", nullptr},
      {"getPreviewUrl", "workspace:read", nullptr},
      {"openSystemTerminal", "workspace:read", &Module::OpenSystemTerminal},
      {"evaluateCommand", "workspace:read", &Module::EvaluateCommand},
  };
  return kOperations;
}

Module::Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> registry) : registry_(std::move(registry)) {}

kernel::ModuleManifest Module::Manifest() const {
  kernel::ModuleManifest manifest{
      .ID = "workspace",
      .DisplayName = "프로젝트 워크스페이스",
      .Category = "workspace",
      .Description = "프로젝트 생성 및 탐색, 템플릿 적용, 파일 트리 조회, 빌드 및 배포 파이프라인",
      .Capabilities = std::vector<std::string>{"workspace:read", "workspace:write", "workspace:build",
                                               "workspace:git", "workspace:deploy"},
      .MinLauncherVersion = "0.1.0",
      .States = {"ready"},
      .Icon = "fi fi-rr-folder",
      .Order = 1};
  for (const Operation& op : Operations()) manifest.Operations.emplace_back(op.name);
  return manifest;
}

core::Error Module::Init(const core::Context&) {
  std::unique_lock lock(mu_);
  initialized_ = true;
  return {};
}

std::string Module::RequiredCapability(std::string_view operation) const {
  for (const Operation& op : Operations()) {
    if (op.name == operation) return std::string(op.capability);
  }
  return "";
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  for (const Operation& op : Operations()) {
    if (op.name == operation && op.handler != nullptr) return (this->*op.handler)(ctx, payload);
  }
  return {"", core::Errorf("선언되지 않은 워크스페이스 동작입니다: {}", operation)};
}

core::Result<std::string> Module::resolveRoot(std::string_view slug, std::string_view root) const {
  if (!slug.empty()) {
    tavelund::workspace::Project project = TRY(registry_->GetProject(slug));
    return project.Path;
  }
  if (!root.empty()) return std::string(root);
  return core::Error::New("프로젝트 식별자(slug) 또는 루트 경로가 필요합니다");
}

void Register() { kernel::MustRegister(std::make_shared<Module>(tavelund::workspace::DefaultRegistryInstance())); }

}  // namespace tavelund::modules::workspace
