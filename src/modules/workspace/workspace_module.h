// The `workspace` module: projects, files, terminals, builds, previews, git and deployment as
// the interface asks for them, dispatched through the kernel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/freshness.h"
#include "builder/results.h"
#include "git/git_status.h"
#include "core/result.h"
#include "deploy/deploy_check.h"
#include "deploy/targets.h"
#include "deploy/deployment_store.h"
#include "harness/command_policy.h"
#include "kernel/module.h"
#include "kernel/operation_table.h"
#include "templates/template_info.h"
#include "workspace/file_tree.h"
#include "workspace/project_registry.h"
#include "modules/workspace/payloads.h"
#include "preview/browser_launch.h"

namespace tavelund::modules::workspace {

// Where previews are served and how a browser is started; tests pass their own.
struct PreviewSetup {
  preview::ServerTable* servers = &preview::DefaultServerTable();
  preview::BrowserStarter browser = preview::SystemBrowserStarter();
};

class Module : public kernel::Module, public kernel::CapabilityGate {
 public:
  // `deployments`: the deployment store; none means the process-wide one (tests pass their own).
  explicit Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> registry,
                  PreviewSetup preview = {}, deploy::DeploymentStore* deployments = nullptr);

  core::Error Init(const core::Context& ctx) override;
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;
  kernel::ModuleManifest Manifest() const override;
  std::string RequiredCapability(std::string_view operation) const override;

  // The project's folder for `slug`, else `root` as given. Errors: the registry's (such as
  // ErrProjectNotFound), or "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다" when both are empty.
  core::Result<std::string> resolveRoot(std::string_view slug, std::string_view root) const;

  // Every operation in manifest order; rows without a handler answer as undeclared.
  static const kernel::OperationTable<Module>& Operations();

 private:
  using Projects = std::vector<tavelund::workspace::Project>;

  // Projects (project_handlers.cpp).
  core::Result<Projects> ListProjects(const core::Context&);
  core::Result<CreatedProject> CreateProject(const core::Context&, const CreateRequest&);
  core::Result<kernel::Ok> DeleteProject(const core::Context&, const SlugRequest&);
  core::Result<tavelund::workspace::Project> GetProject(const core::Context&, const SlugRequest&);
  core::Result<kernel::Ok> OpenProjectFolder(const core::Context&, const SlugRequest&);
  core::Result<std::vector<templates::TemplateInfo>> ListTemplates(const core::Context&);
  core::Result<tavelund::workspace::Project> RenameProject(const core::Context&, const RenameRequest&);

  // Files (file_handlers.cpp).
  core::Result<tavelund::workspace::FileNode> GetTree(const core::Context&, const TreeRequest&);
  core::Result<FileContent> ReadFile(const core::Context&, const PathRequest&);
  core::Result<FileBytes> ReadFileBytes(const core::Context&, const PathRequest&);
  core::Result<kernel::Ok> WriteFile(const core::Context&, const WriteRequest&);
  core::Result<kernel::Ok> CreateFile(const core::Context&, const PathRequest&);
  core::Result<kernel::Ok> CreateFolder(const core::Context&, const PathRequest&);

  // Terminals (terminal_handlers.cpp).
  core::Partial<builder::TerminalResult> RunTerminal(const core::Context&, const TerminalRequest&);
  core::Result<kernel::Ok> OpenSystemTerminal(const core::Context&, const SystemTerminalRequest&);
  core::Result<harness::CommandDecision> EvaluateCommand(const core::Context&, const CommandRequest&);

  // Builds (build_handlers.cpp).
  core::Result<DetectedBuild> DetectBuild(const core::Context&, const RootRequest&);
  core::Partial<std::optional<builder::BuildResult>> RunBuild(const core::Context&, const BuildRequest&);
  core::Result<builder::ArtifactSummary> GetArtifacts(const core::Context&, const RootRequest&);
  // Whether a deploy, pack or check would build first, and why.
  core::Result<builder::BuildFreshness> BuildFreshness(const core::Context&, const RootRequest&);

  // Git (git_handlers.cpp).
  core::Result<git::GitStatus> GitStatus(const core::Context&, const RootRequest&);
  core::Partial<CommitReply> GitCommit(const core::Context&, const CommitRequest&);
  core::Result<kernel::Ok> GitSetIdentity(const core::Context&, const IdentityRequest&);
  core::Result<kernel::Ok> GitPush(const core::Context&, const PushRequest&);

  // Publishing (publish_handlers.cpp).
  core::Result<deploy::DeployCheck> InspectDeploy(const core::Context&, const RootRequest&);
  core::Result<tavelund::workspace::copyright::ProvenanceRecord> SaveProvenance(const core::Context&,
                                                                               const ProvenanceRequest&);

  // Deploying (deploy_handlers.cpp).
  core::Partial<deploy::DeployResult> DeployProject(const core::Context&, const DeployRequest&);
  core::Result<std::vector<deploy::CloudApp>> ListCloudApps(const core::Context&, const TokenRequest&);

  // Deployment history (history_handlers.cpp).
  core::Result<DeploymentList> ListDeployments(const core::Context&, const SlugRequest&);

  // Linking the device to the platform account (device_handlers.cpp).
  core::Result<LinkedAccountReply> GetLinkedAccount(const core::Context&);
  core::Result<DeviceTokenReply> LinkDevice(const core::Context&, const ProviderRequest&);
  core::Result<DeviceTokenReply> SaveDeviceToken(const core::Context&, const TokenRequest&);
  core::Result<UnlinkedReply> UnlinkDevice(const core::Context&);

  // Previews (preview_handlers.cpp).
  core::Result<PreviewUrl> GetPreviewUrl(const core::Context&, const RootRequest&);
  core::Result<BuildResultOpened> OpenBuildResult(const core::Context&, const RootRequest&);

  std::string TerminalFolder(std::string_view cwd, std::string_view slug, std::string_view root) const;
  // The store published platform deployments are recorded in.
  deploy::DeploymentStore& Deployments() const;

  const std::shared_ptr<tavelund::workspace::ProjectRegistry> registry_;
  const PreviewSetup preview_;
  deploy::DeploymentStore* const deployments_;
};

// Registers the module, holding the process-wide project registry, on the process-wide kernel.
void Register();

}  // namespace tavelund::modules::workspace
