// The lesson plan module ("hwpform"): the form catalogue, drafts from the sample lesson and
// Markdown export into a project. It keeps no state between calls, so calls may overlap.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/result.h"
#include "core/time.h"
#include "kernel/manifest.h"
#include "kernel/module.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::hwpform {

class Module final : public kernel::Module {
 public:
  using Clock = std::function<core::SystemTime()>;

  // `projects` may be null: exports then return their text but are never saved. `now` stamps drafts
  // (tests fix it).
  explicit Module(
      std::shared_ptr<tavelund::workspace::ProjectRegistry> projects,
      Clock now = [] { return std::chrono::system_clock::now(); });

  // Nothing to prepare; always succeeds.
  core::Error Init(const core::Context& ctx) override;

  // getTemplates (payload ignored): the catalogue as a JSON array. generateDraft: the draft for a
  // GenerateRequest; an empty or malformed payload gives "요청 파라미터 파싱 실패: <reason>". exportDoc: the
  // ExportResult for an ExportRequest; a bad payload gives "내보내기 요청 파싱 실패: <reason>". Any other
  // name: "알 수 없는 hwpform 동작: <name>". The value is empty whenever the error is set.
  core::Partial<std::string> Invoke(const core::Context& ctx, std::string_view operation,
                                    std::string_view payload) override;

  kernel::ModuleManifest Manifest() const override;

  // Whether `capability` is one the manifest declares (byte-wise). The module demands none per
  // operation, so the kernel dispatches every declared operation.
  bool CheckCapability(std::string_view capability) const;

 private:
  core::Result<std::string> GetTemplates(std::string_view payload) const;
  core::Result<std::string> GenerateDraft(std::string_view payload) const;
  core::Result<std::string> ExportDoc(std::string_view payload) const;

  using Handler = core::Result<std::string> (Module::*)(std::string_view payload) const;
  struct Operation {
    std::string_view name;
    Handler handler;
  };
  // Every operation with its handler, in manifest order; the manifest is built from it.
  static constexpr Operation kOperations[] = {
      {"getTemplates", &Module::GetTemplates},
      {"generateDraft", &Module::GenerateDraft},
      {"exportDoc", &Module::ExportDoc},
  };

  const std::shared_ptr<tavelund::workspace::ProjectRegistry> projects_;
  const Clock now_;
};

// Registers the module, holding the process-wide project registry, on the process-wide kernel.
void Register();

}  // namespace tavelund::modules::hwpform
