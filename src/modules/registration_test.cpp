// Every operation a registered module declares has a handler, or its row says why it has none.
#include "modules/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "kernel/errors.h"
#include "kernel/registry.h"
#include "modules/agent/agent_module.h"
#include "modules/auth/auth_module.h"
#include "modules/lessonplan/lessonplan_module.h"
#include "modules/market/market_module.h"
#include "modules/upgrade/upgrade_module.h"
#include "modules/workspace/workspace_module.h"

namespace tavelund::modules {
namespace {

struct RowView {
  std::string name;
};

template <typename Module>
std::vector<RowView> RowsOf() {
  std::vector<RowView> rows;
  for (const auto& row : Module::Operations().rows()) {
    rows.push_back({std::string(row.name)});
  }
  return rows;
}

TEST(RegisteredModulesTest, EveryDeclaredOperationIsAnsweredByItsModule) {
  // The update check below must not leave this machine: a closed loopback port answers at once.
  ::setenv("VELMORA_EDITOR_UPDATE_MANIFEST_URL", "https://127.0.0.1:9/manifest.json", 1);
  RegisterAll();
  // A new module joins this map, so its table is held to the same rule.
  const std::map<std::string, std::function<std::vector<RowView>()>> tables = {
      {"agent", RowsOf<agent::Module>},
      {"auth", RowsOf<auth::Module>},
      {"hwpform", RowsOf<lessonplan::Module>},
      {"market", RowsOf<market::Module>},
      {"upgrade", RowsOf<upgrade::Module>},
      {"workspace", RowsOf<workspace::Module>},
  };
  const auto manifests = kernel::DefaultRegistry().List();
  ASSERT_FALSE(manifests.empty());
  for (const kernel::ModuleManifest& manifest : manifests) {
    SCOPED_TRACE(manifest.ID);
    auto table = tables.find(manifest.ID);
    ASSERT_NE(table, tables.end()) << "registered module without a table in this test";
    std::vector<std::string> names;
    for (const RowView& row : table->second()) {
      names.push_back(row.name);
      if (kernel::FindForbiddenWord(row.name) != "") continue;
      // A payload no reader accepts: rows fail in their reader (or ignore it), never as
      // unknown to the module or the kernel.
      auto answer = kernel::DefaultRegistry().Invoke(core::Context::Background(), manifest.ID,
                                                     row.name, "not json");
      EXPECT_FALSE(Is(answer.error, kernel::ErrUndeclaredOperation)) << row.name;
      EXPECT_FALSE(Is(answer.error, kernel::ErrCapabilityDenied)) << row.name;
      EXPECT_THAT(answer.error.message(), ::testing::Not(::testing::HasSubstr("동작: " + row.name)))
          << row.name;
    }
    EXPECT_EQ(manifest.Operations, names);
  }
}

}  // namespace
}  // namespace tavelund::modules
