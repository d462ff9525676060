// The `workspace` module: projects, files, terminals, builds, previews, git and deployment as
// the interface asks for them, dispatched through the kernel.
#pragma once

#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "kernel/module.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::workspace {

class Module : public kernel::Module, public kernel::CapabilityGate {
 public:
  explicit Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> registry);

  core::Error Init(const core::Context& ctx) override;
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;
  kernel::ModuleManifest Manifest() const override;
  std::string RequiredCapability(std::string_view operation) const override;

  // The project's folder for `slug`, else `root` as given. Errors: the registry's (such as
  // ErrProjectNotFound), or "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다" when both are empty.
  core::Result<std::string> resolveRoot(std::string_view slug, std::string_view root) const;

  // One row of the operation table: name, the capability it needs ("" for none) and its
  // handler (none yet for the build, preview, git, deploy and device-link operations).
  using Answer = core::Partial<std::string>;
  struct Operation {
    std::string_view name;
    std::string_view capability;
    Answer (Module::*handler)(const core::Context&, std::string_view payload);
  };

 private:
  static std::span<const Operation> Operations();

  Answer ListProjects(const core::Context&, std::string_view payload);
  Answer CreateProject(const core::Context&, std::string_view payload);
  Answer DeleteProject(const core::Context&, std::string_view payload);
  Answer GetProject(const core::Context&, std::string_view payload);
  Answer OpenProjectFolder(const core::Context&, std::string_view payload);
  Answer GetTree(const core::Context&, std::string_view payload);
  Answer ReadFile(const core::Context&, std::string_view payload);
  Answer WriteFile(const core::Context&, std::string_view payload);
  Answer CreateFile(const core::Context&, std::string_view payload);
  Answer CreateFolder(const core::Context&, std::string_view payload);
  Answer ListTemplates(const core::Context&, std::string_view payload);
  Answer RunTerminal(const core::Context&, std::string_view payload);
  Answer RenameProject(const core::Context&, std::string_view payload);
  Answer OpenSystemTerminal(const core::Context&, std::string_view payload);
  Answer EvaluateCommand(const core::Context&, std::string_view payload);

  std::string TerminalFolder(std::string_view cwd, std::string_view slug, std::string_view root) const;

  mutable std::shared_mutex mu_;
  bool initialized_ = false;
  const std::shared_ptr<tavelund::workspace::ProjectRegistry> registry_;
};

// Registers the module, holding the process-wide project registry, on the process-wide kernel.
void Register();

}  // namespace tavelund::modules::workspace
