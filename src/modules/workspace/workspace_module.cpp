/*
 * Turns an operation name and a JSON payload into a call of one handler. Invoke hands both to a
 * single static table, whose row names the handler; RequiredCapability and the manifest's
 * operation names come from the same table, so they cannot drift apart. Handlers that take a slug
 * or a root, such as GetPreviewUrl, first call resolveRoot, which asks the shared project registry
 * for the slug's folder. The process-wide kernel can dispatch here only after Register has run.
 */
#include "modules/workspace/workspace_module.h"

#include "kernel/registry.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::workspace {

using kernel::Row;
using kernel::Strict;
using kernel::Unread;

// Built once, on the first call, and shared by all instances: rows hold member pointers, and
// Invoke supplies the module to call them on. Row order is the manifest's order and the tests
// check positions, so a new row belongs at the end. Unread rows ignore the payload, even text that
// is not JSON, while Strict rows refuse a key the request type does not declare.
const kernel::OperationTable<Module>& Module::Operations() {
  static const kernel::OperationTable<Module> table{
      "선언되지 않은 워크스페이스 동작입니다",
      {
          Row<&Module::ListProjects>("listProjects", "workspace:read", Unread()),
          Row<&Module::CreateProject>("createProject", "workspace:write", Strict()),
          Row<&Module::DeleteProject>("deleteProject", "workspace:write", Strict()),
          Row<&Module::GetProject>("getProject", "workspace:read", Strict()),
          Row<&Module::OpenProjectFolder>("openProjectFolder", "workspace:read", Strict()),
          Row<&Module::GetTree>("getTree", "workspace:read", Strict()),
          Row<&Module::ReadFile>("readFile", "workspace:read", Strict()),
          Row<&Module::WriteFile>("writeFile", "workspace:write", Strict()),
          Row<&Module::CreateFile>("createFile", "workspace:write", Strict()),
          Row<&Module::CreateFolder>("createFolder", "workspace:write", Strict()),
          Row<&Module::ListTemplates>("listTemplates", "", Unread()),
          Row<&Module::DetectBuild>("detectBuild", "", Strict()),
          Row<&Module::RunBuild>("runBuild", "", Strict()),
          Row<&Module::GetArtifacts>("getArtifacts", "", Strict()),
          Row<&Module::GitStatus>("gitStatus", "", Strict()),
          Row<&Module::GitCommit>("gitCommit", "", Strict()),
          Row<&Module::GitPush>("gitPush", "", Strict()),
          Row<&Module::DeployProject>("deployProject", "", Strict()),
          Row<&Module::ListCloudApps>("listCloudApps", "", Strict()),
          Row<&Module::GetLinkedAccount>("getLinkedAccount", "workspace:read", Unread()),
          Row<&Module::LinkDevice>("linkDevice", "workspace:deploy", Strict()),
          Row<&Module::SaveDeviceToken>("saveDeviceToken", "workspace:deploy", Strict()),
          Row<&Module::UnlinkDevice>("unlinkDevice", "workspace:deploy", Unread()),
          Row<&Module::RunTerminal>("runTerminal", "workspace:write", Strict()),
          Row<&Module::RenameProject>("renameProject", "workspace:write", Strict()),
          Row<&Module::OpenBuildResult>("openBuildResult", "workspace:read", Strict()),
          Row<&Module::GetPreviewUrl>("getPreviewUrl", "workspace:read", Strict()),
          // Declared, yet "system" is one of the kernel's forbidden words: the kernel refuses it
          // before it gets here, whatever this row says.
          Row<&Module::OpenSystemTerminal>("openSystemTerminal", "workspace:read", Strict()),
          // Read-only: the terminal asks it before running what the teacher typed.
          Row<&Module::EvaluateCommand>("evaluateCommand", "workspace:read", Strict()),
          // Read-only: a picture's bytes for the interface to show, under readFile's limits.
          Row<&Module::ReadFileBytes>("readFileBytes", "workspace:read", Strict()),
          // Read-only: what the deploy gate would say now, for the check before publishing.
          Row<&Module::InspectDeploy>("inspectDeploy", "workspace:read", Strict()),
          // Writes one record of .oskaro/provenance.json from the "출처 관리" panel.
          Row<&Module::SaveProvenance>("saveProvenance", "workspace:write", Strict()),
          // Read-only: the project's published platform deployments and their market state.
          Row<&Module::ListDeployments>("listDeployments", "workspace:read", Strict()),
          // Stores who commits in the project's own repository configuration.
          Row<&Module::GitSetIdentity>("gitSetIdentity", "", Strict()),
          // Read-only: whether the next deploy, pack or check builds first, and why.
          Row<&Module::BuildFreshness>("buildFreshness", "workspace:read", Strict()),
      }};
  return table;
}

// The registry is shared, but `deployments` is a plain pointer the module does not own: a store
// passed here must outlive it, as must the server table inside `preview`.
Module::Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> registry, PreviewSetup preview,
               deploy::DeploymentStore* deployments)
    : registry_(std::move(registry)), preview_(std::move(preview)), deployments_(deployments) {}

// Chosen at each use rather than in the constructor, so a module given its own store does not
// touch the process-wide one.
deploy::DeploymentStore& Module::Deployments() const {
  return deployments_ != nullptr ? *deployments_ : deploy::DefaultDeploymentStore();
}

// Operation names are read from the table, but capabilities are listed by hand: one that a new row
// introduces does not appear here by itself.
kernel::ModuleManifest Module::Manifest() const {
  return {.ID = "workspace",
          .DisplayName = "프로젝트 워크스페이스",
          .Category = "workspace",
          .Description = "프로젝트 생성 및 탐색, 템플릿 적용, 파일 트리 조회, 빌드 및 배포 파이프라인",
          .Capabilities = std::vector<std::string>{"workspace:read", "workspace:write",
                                                   "workspace:build", "workspace:git",
                                                   "workspace:deploy"},
          .Operations = Operations().Names(),
          .MinLauncherVersion = "0.1.0",
          .States = {"ready"},
          .Icon = "fi fi-rr-folder",
          .Order = 1};
}

core::Error Module::Init(const core::Context&) { return {}; }

// Names match exactly, case included. An empty answer has two meanings, a row that asks for no
// capability or a name with no row, so it does not prove that the operation exists.
std::string Module::RequiredCapability(std::string_view operation) const {
  return Operations().RequiredCapability(operation);
}

// A name without a row fails with the table's opening text followed by the name, as in "선언되지 않은
// 워크스페이스 동작입니다: bogus".
core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  return Operations().Invoke(*this, ctx, operation, payload);
}

// The slug decides whenever it is given: an unknown one fails even if a root came with it, with no
// fall back to the root. A root is returned without a look at the disk, so callers must expect a
// folder that does not exist.
core::Result<std::string> Module::resolveRoot(std::string_view slug, std::string_view root) const {
  if (!slug.empty()) {
    tavelund::workspace::Project project = TRY(registry_->GetProject(slug));
    return project.Path;
  }
  if (!root.empty()) return std::string(root);
  return core::Error::New("프로젝트 식별자(slug) 또는 루트 경로가 필요합니다");
}

// Previews and deployments stay at the constructor's defaults, so this instance uses the
// process-wide server table, the system's browser starter and the process-wide deployment store.
void Register() {
  kernel::MustRegister(std::make_shared<Module>(tavelund::workspace::DefaultRegistryInstance()));
}

}  // namespace tavelund::modules::workspace
