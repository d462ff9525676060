/*
 * Serves the lesson plan operations through a typed operation table: the table turns the payload
 * into a request record, a handler calls the matching function in tavelund::lessonplan, and the
 * returned record goes back as the reply. Handlers therefore never touch JSON. The module's kernel
 * ID is "hwpform", not the name of its namespace.
 */
#include "modules/lessonplan/lessonplan_module.h"

#include <utility>

#include "core/json.h"
#include "kernel/registry.h"
#include "lessonplan/catalogue.h"
#include "lessonplan/draft.h"
#include "lessonplan/export.h"
#include "lessonplan/records.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::lessonplan {

namespace plans = tavelund::lessonplan;

namespace {

// The manifest and CheckCapability() share this list, so they agree on what is declared.
constexpr std::string_view kCapabilities[] = {"hwpform:template", "hwpform:generate",
                                              "hwpform:export"};

}  // namespace

Module::Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> projects, Clock now)
    : projects_(std::move(projects)), now_(std::move(now)) {}

core::Error Module::Init(const core::Context&) { return {}; }

kernel::ModuleManifest Module::Manifest() const {
  kernel::ModuleManifest manifest{
      .ID = "hwpform",
      .DisplayName = "HWP 양식 AI 채우기 & 수업 지도안 저작",
      .Category = "ai",
      .Description =
          "HWP/HWPX 양식 구조를 파싱하고 AI 에이전트를 통해 "
          "교육과정 성취기준에 맞춘 "
          "수업 지도안 및 루브릭을 자동 완성합니다.",
      .Capabilities = std::vector<std::string>(std::begin(kCapabilities), std::end(kCapabilities)),
      .MinLauncherVersion = "0.1.0",
      .States = {"ready"},
      .Icon = "fi fi-rr-document-signed",
      .Order = 3,
  };
  // The names come from the dispatch table, so a row added there is declared without a change
  // here.
  manifest.Operations = Operations().Names();
  return manifest;
}

bool Module::CheckCapability(std::string_view capability) const {
  for (std::string_view declared : kCapabilities) {
    if (capability == declared) return true;
  }
  return false;
}

const kernel::OperationTable<Module>& Module::Operations() {
  using kernel::Row;
  // Built on the first call and shared by all instances; C++ makes that initialisation
  // thread-safe. The rows hold member function pointers, so the instance is supplied at each
  // Invoke().
  static const kernel::OperationTable<Module> table{
      "알 수 없는 hwpform 동작",
      {
          Row<&Module::GetTemplates>("getTemplates", "", kernel::Unread()),
          Row<&Module::GenerateDraft>("generateDraft", "",
                                      kernel::Lenient("요청 파라미터 파싱 실패")),
          Row<&Module::ExportDoc>("exportDoc", "", kernel::Lenient("내보내기 요청 파싱 실패")),
      }};
  return table;
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  return Operations().Invoke(*this, ctx, operation, payload);
}

// The plans alias is needed because a plain lessonplan here would mean this module's own
// namespace.
core::Result<std::vector<plans::TemplateInfo>> Module::GetTemplates(const core::Context&) {
  return plans::TemplateCatalogue();
}

core::Result<plans::LessonPlanDraft> Module::GenerateDraft(const core::Context&,
                                                           const plans::GenerateRequest& request) {
  // Taking the time from now_ lets a caller of the constructor fix the draft's timestamp.
  return plans::BuildDraft(request, now_());
}

core::Result<plans::ExportResult> Module::ExportDoc(const core::Context&,
                                                    const plans::ExportRequest& request) {
  // projects_ keeps ownership; the export only borrows the pointer.
  return plans::ExportDocument(request, projects_.get());
}

void Register() {
  kernel::MustRegister(std::make_shared<Module>(tavelund::workspace::DefaultRegistryInstance()));
}

}  // namespace tavelund::modules::lessonplan
