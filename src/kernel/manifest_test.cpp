/*
 * Pins down which manifests are accepted, which error comes first, and the exact JSON a manifest
 * is written as. Each case starts from FakeModule::ValidManifest and changes only what it tests,
 * so a failure points at that change.
 */
#include "kernel/manifest.h"

#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "kernel/testing/fake_module.h"
#include "support/error_matchers.h"

namespace tavelund::kernel {
namespace {

using fakes::FakeModule;

TEST(ValidateManifestTest, ModuleIdPattern) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The long ids sit on either side of the limit: 1 + 31 is 32 characters and passes, 1 + 32 is 33
  // and fails.
  const Case cases[] = {
      {"a", false},  {"ab", true},       {"Ab", false},          {"aB", false},
      {"a-", true},  {"1a", false},      {"-a", false},          {"a_b", false},
      {" ab ", true},  // checked after trimming
      {"a" + std::string(31, 'b'), true}, {"a" + std::string(32, 'b'), false}, {"", false},
  };
  for (const Case& c : cases) {
    const core::Error err = ValidateManifest(FakeModule::ValidManifest(c.id));
    EXPECT_EQ(!err, c.valid) << '"' << c.id << '"';
    if (err) {
      EXPECT_THAT(err, test_support::IsError(ErrInvalidModuleID));
    }
  }
  // The space inside "A b" survives trimming, and the message quotes the id as given.
  EXPECT_EQ(ValidateManifest(FakeModule::ValidManifest("A b")).message(),
            "module id must match ^[a-z][a-z0-9-]{1,31}$: got \"A b\"");
}

TEST(ValidateManifestTest, RequiredFieldsInOrder) {
  struct Case {
    std::function<void(ModuleManifest&)> spoil;
    Error expected;
  };
  // The last case spoils two fields and expects the category error, because that check runs before
  // the one for states.
  const Case cases[] = {
      {[](auto& m) { m.DisplayName = " \t"; }, ErrDisplayNameRequired},
      {[](auto& m) { m.Category = ""; }, ErrCategoryRequired},
      {[](auto& m) { m.MinLauncherVersion = "\n"; }, ErrMinLauncherVersionRequired},
      {[](auto& m) { m.Capabilities.reset(); }, ErrCapabilitiesNil},
      {[](auto& m) { m.States.clear(); }, ErrStatesEmpty},
      {[](auto& m) { m.Category = "", m.States.clear(); }, ErrCategoryRequired},
  };
  for (const Case& c : cases) {
    ModuleManifest manifest = FakeModule::ValidManifest("ok");
    c.spoil(manifest);
    EXPECT_EQ(ValidateManifest(manifest), c.expected) << c.expected.message();
  }
  // An empty capability list is valid, unlike the reset one above.
  ModuleManifest empty_caps = FakeModule::ValidManifest("ok");
  empty_caps.Capabilities = std::vector<std::string>{};
  EXPECT_FALSE(ValidateManifest(empty_caps));
}

TEST(ModuleManifestJsonTest, KeysInOrderAndOptionalFieldsOmitted) {
  ModuleManifest m = FakeModule::ValidManifest("hwpform");
  // Description, operations, icon and a zero order are left out, while the empty capabilities
  // still appear as [].
  EXPECT_EQ(json::Write(m),
            R"({"id":"hwpform","displayName":"테스트 모듈","category":"test","capabilities":[],)"
            R"("minLauncherVersion":"0.1.0","states":["ready"]})");
  m.Description = "d";
  m.Operations = {"getTemplates"};
  m.Icon = "doc";
  m.Order = 3;
  // An absent list is written as null rather than dropped, since its field is not marked
  // OmitEmpty.
  m.Capabilities.reset();
  EXPECT_EQ(json::Write(m),
            R"({"id":"hwpform","displayName":"테스트 모듈","category":"test","description":"d",)"
            R"("capabilities":null,"operations":["getTemplates"],"minLauncherVersion":"0.1.0",)"
            R"("states":["ready"],"icon":"doc","order":3})");
}

}  // namespace
}  // namespace tavelund::kernel
