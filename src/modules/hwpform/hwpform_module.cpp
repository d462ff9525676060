/*
 * Answers lesson plan requests by looking the operation up in a fixed table and calling the member
 * function beside its name. Handlers that use their payload parse it themselves, pass the request
 * to the lessonplan functions and return the result as JSON text. The manifest takes its operation
 * names from the same table, so what is declared and what is dispatched cannot drift apart.
 */
#include "modules/hwpform/hwpform_module.h"

#include <fmt/format.h>

#include <utility>

#include "core/json.h"
#include "kernel/registry.h"
#include "lessonplan/catalogue.h"
#include "lessonplan/draft.h"
#include "lessonplan/export.h"
#include "lessonplan/records.h"
#include "workspace/default_registry.h"

namespace tavelund::modules::hwpform {

namespace {

// Both the manifest and CheckCapability() read this list, so a capability added here reaches both.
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
  // Table order becomes manifest order.
  for (const Operation& op : kOperations) manifest.Operations.emplace_back(op.name);
  return manifest;
}

bool Module::CheckCapability(std::string_view capability) const {
  for (std::string_view declared : kCapabilities) {
    if (capability == declared) return true;
  }
  return false;
}

core::Partial<std::string> Module::Invoke(const core::Context&, std::string_view operation,
                                          std::string_view payload) {
  // Names are compared exactly, case included, and an empty name falls through to the error below.
  for (const Operation& op : kOperations) {
    if (op.name != operation) continue;
    core::Result<std::string> answer = (this->*op.handler)(payload);
    // A handler's error is passed on as it is, with no value beside it.
    if (!answer) return {.error = answer.error()};
    return {.value = std::move(*answer)};
  }
  return {.error = core::Error::New(fmt::format("알 수 없는 hwpform 동작: {}", operation))};
}

// Requests are read leniently: the interface may send keys this version does not know (a draft it
// extended, say), and those must not cost the teacher the draft.

core::Result<std::string> Module::GetTemplates(std::string_view) const {
  return json::Write(lessonplan::TemplateCatalogue());
}

core::Result<std::string> Module::GenerateDraft(std::string_view payload) const {
  lessonplan::GenerateRequest request;
  // Parsing comes first, so a bad payload returns before the clock is read or a draft is built.
  if (core::Error err = json::Read(payload, request)) {
    return core::Errorf("요청 파라미터 파싱 실패: {}", err);
  }
  // The clock is read on each call, so every draft gets its own time.
  return json::Write(lessonplan::BuildDraft(request, now_()));
}

core::Result<std::string> Module::ExportDoc(std::string_view payload) const {
  lessonplan::ExportRequest request;
  if (core::Error err = json::Read(payload, request)) {
    return core::Errorf("내보내기 요청 파싱 실패: {}", err);
  }
  // The registry is lent as a raw pointer for this call, and it may be null.
  return json::Write(lessonplan::ExportDocument(request, projects_.get()));
}

void Register() {
  // No clock is passed, so drafts are stamped with the system time.
  kernel::MustRegister(std::make_shared<Module>(tavelund::workspace::DefaultRegistryInstance()));
}

}  // namespace tavelund::modules::hwpform
