/*
 * Ties the market operations to their handlers through one static table. The manifest's operation
 * list, the capability lookup and the dispatch all come from that table, so they cannot drift
 * apart when a row changes. Invoke looks at the payload first and then hands it to the table,
 * which calls the handler on this module.
 */
#include "modules/market/market_module.h"

#include <utility>

#include "core/json.h"
#include "core/strings.h"

namespace tavelund::modules::market {

namespace {

// Shared by the early check and the table row, so both refuse with the same text.
constexpr std::string_view kUnreadableSubmit = "출품 요청을 읽지 못했습니다";

template <typename Request>
bool Reads(std::string_view payload, Request& request) {
  // json::Read returns an error, so the negation is true when the payload was read.
  return !json::Read(payload, request);
}

}  // namespace

Module::Module(std::shared_ptr<tavelund::workspace::ProjectRegistry> projects,
               relay::Submitter submitter)
    : projects_(std::move(projects)), submitter_(std::move(submitter)) {}

core::Error Module::Init(const core::Context&) { return {}; }

kernel::ModuleManifest Module::Manifest() const {
  kernel::ModuleManifest manifest{
      .ID = "market",
      .DisplayName = "마켓 출품",
      .Category = "배포",
      .Description = "에디터에서 만든 수업자료를 마켓 심사 대기열에 올린다",
      .Capabilities = std::vector<std::string>{"market:submit", "market:read"},
      .MinLauncherVersion = "0.1.0",
      .States = {"idle", "inspecting", "uploading", "submitted", "error"},
      .Icon = "fi fi-rr-shop",
      .Order = 6,
  };
  manifest.Operations = Operations().Names();
  return manifest;
}

const kernel::OperationTable<Module>& Module::Operations() {
  using kernel::Lenient;
  using kernel::Row;
  using kernel::Unread;
  // Built once on the first call; C++ makes that initialisation safe when several threads arrive
  // together.
  static const kernel::OperationTable<Module> table{
      "선언되지 않은 동작입니다",
      {
          Row<&Module::SubmitProject>("submitProject", "market:submit", Lenient(kUnreadableSubmit)),
          Row<&Module::GetSubmitReadiness>("getSubmitReadiness", "market:read", Unread()),
          Row<&Module::GetDeploymentRegistration>("getDeploymentRegistration", "market:read",
                                                  Lenient("등록할 배포가 올바르지 않습니다")),
          Row<&Module::UpdateDeploymentSubmission>("updateDeploymentSubmission", "",
                                                   Lenient("등록할 배포가 올바르지 않습니다")),
      }};
  return table;
}

std::string Module::RequiredCapability(std::string_view operation) const {
  return Operations().RequiredCapability(operation);
}

core::Partial<std::string> Module::Invoke(const core::Context& ctx, std::string_view operation,
                                          std::string_view payload) {
  // The rows read leniently; these checks give the module's own refusals their exact texts and
  // identities before the table reads the payload again.
  if (operation == "submitProject") {
    if (core::TrimSpace(payload).empty()) {
      // The view now points at a literal, which lives as long as the program, so it stays valid
      // for the table below.
      payload = "{}";
    } else {
      SubmitRequest request;
      if (!Reads(payload, request) || (request.copyright.kind != json::Kind::kObject &&
                                       request.copyright.kind != json::Kind::kNull)) {
        return core::Error::New(std::string(kUnreadableSubmit));
      }
    }
  } else if (operation == "getDeploymentRegistration" ||
             operation == "updateDeploymentSubmission") {
    RegistrationRequest request;
    // Returns the sentinel itself, because an error made from the row's equal text would not carry
    // its identity.
    if (!Reads(payload, request)) return ErrInvalidDeploymentRef;
  }
  return Operations().Invoke(*this, ctx, operation, payload);
}

void Module::UseDeploymentStore(deploy::DeploymentStore* store) { deployments_ = store; }

deploy::DeploymentStore& Module::Store() {
  // Chosen at each call, so a store set after construction takes effect, and the process-wide one
  // is not asked for while another is set.
  return deployments_ != nullptr ? *deployments_ : deploy::DefaultDeploymentStore();
}

}  // namespace tavelund::modules::market
