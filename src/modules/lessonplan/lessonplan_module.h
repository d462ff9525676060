// The lesson plan module (module id "hwpform"): the form catalogue, drafts from the sample lesson and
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
#include "kernel/operation_table.h"
#include "lessonplan/records.h"
#include "workspace/project_registry.h"

namespace tavelund::modules::lessonplan {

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

  // Every operation in manifest order; none demands a capability of the kernel's gate.
  static const kernel::OperationTable<Module>& Operations();

 private:
  // Requests are read leniently: the interface may send keys this version does not know (a
  // draft it extended, say), and those must not cost the teacher the draft.
  core::Result<std::vector<tavelund::lessonplan::TemplateInfo>> GetTemplates(
      const core::Context&);
  core::Result<tavelund::lessonplan::LessonPlanDraft> GenerateDraft(
      const core::Context&, const tavelund::lessonplan::GenerateRequest& request);
  core::Result<tavelund::lessonplan::ExportResult> ExportDoc(
      const core::Context&, const tavelund::lessonplan::ExportRequest& request);

  const std::shared_ptr<tavelund::workspace::ProjectRegistry> projects_;
  const Clock now_;
};

// Registers the module, holding the process-wide project registry, on the process-wide kernel.
void Register();

}  // namespace tavelund::modules::lessonplan
