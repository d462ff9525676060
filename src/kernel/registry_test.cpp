/*
 * Tests the registry through its public calls, with fake modules that record what reached them.
 * The fixture gives each of its tests a new, empty registry: Add registers a fake and returns it,
 * and Call invokes an operation with a background context. The tests cover the refusals of Invoke
 * and which one wins when several apply, the passing on of answers, locking, and the order of List
 * and InitAll. The death test uses the process-wide registry instead.
 */
#include "kernel/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/errors.h"
#include "kernel/testing/fake_module.h"
#include "support/error_matchers.h"

namespace tavelund::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using fakes::FakeModule;
using fakes::GatedFakeModule;

class RegistryTest : public ::testing::Test {
 protected:
  // The registry holds the same object that is returned, so a test can set a handler or an Init
  // failure after registering. The check is an EXPECT because ASSERT macros need a function that
  // returns void.
  std::shared_ptr<FakeModule> Add(std::string id, std::vector<std::string> operations) {
    auto module = std::make_shared<FakeModule>(FakeModule::ValidManifest(std::move(id), std::move(operations)));
    EXPECT_FALSE(registry_.Register(module));
    return module;
  }
  core::Partial<std::string> Call(std::string_view id, std::string_view operation,
                                  std::string_view payload = "{}") {
    return registry_.Invoke(core::Context::Background(), id, operation, payload);
  }
  ModuleRegistry registry_;
};

TEST_F(RegistryTest, TrimsIdsButMatchesOperationsCaseSensitively) {
  auto auth = Add("auth", {"getSession", "RunShell", "openUrl", "execBuild", "raw_browser_open"});
  auto ok = Call("  auth\t", " getSession ");
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.value, R"({"ok":true})");
  // The fake received the name without its spaces, so trimming happens before the module is
  // called.
  EXPECT_EQ(auth->last_operation(), "getSession");

  auto wrong_case = Call("auth", "GetSession");
  EXPECT_THAT(wrong_case.error, test_support::IsError(ErrUndeclaredOperation));
  EXPECT_EQ(wrong_case.error.message(),
            "선언되지 않은 동작입니다: \"auth\" 모듈에 \"GetSession\" 동작이 선언되어 있지 않습니다. "
            "매니페스트를 확인해 주세요");
  EXPECT_FALSE(Call("auth", "openUrl").error) << "open_url needs its underscore";
}

TEST_F(RegistryTest, ForbiddenWordsIgnoreCaseAndWinOverEveryOtherCheck) {
  Add("workspace", {"openSystemTerminal", "execBuild", "raw_browser_open", "RunShell"});
  struct Case {
    std::string module;
    std::string operation;
  };
  // The words hit are system, exec, raw_browser, shell, spawn, delete_root, arbitrary_file and
  // arbitrary_url, in that order. "nosuchmodule" and "auth" are not registered in this test, so an
  // ordinary name would give ErrUnknownModule for them.
  const Case cases[] = {{"workspace", "openSystemTerminal"}, {"workspace", "execBuild"},
                        {"workspace", "raw_browser_open"},   {"workspace", "RunShell"},
                        {"nosuchmodule", "spawnThing"},      {"auth", "Delete_Root"},
                        // Lower-cased as Unicode does: U+0130 becomes "i".
                        {"auth", "arb\u0130trary_file"},    {"auth", "ARB\u0130TRARY_URL"}};
  for (const Case& c : cases) {
    auto result = Call(c.module, c.operation);
    EXPECT_THAT(result.error, test_support::IsError(ErrForbiddenOperation)) << c.operation;
    EXPECT_EQ(result.value, "");
  }
  // The message quotes the trimmed name in its own case, not the lower-cased copy used for the
  // search.
  EXPECT_EQ(Call("auth", " RunShell ").error.message(),
            "허용되지 않은 위험 동작입니다: \"RunShell\" 동작은 런처 샌드박스 보안 정책에 의해 엄격히 금지됩니다");
}

TEST_F(RegistryTest, UnknownModulesAndBlankNames) {
  auto unknown = Call("nosuchmodule", "listProjects");
  EXPECT_THAT(unknown.error, test_support::IsError(ErrUnknownModule));
  EXPECT_EQ(unknown.error.message(),
            "미등록 모듈입니다: \"nosuchmodule\" 모듈이 커널에 등록되어 있지 않습니다. 모듈 ID를 확인해 주세요");
  EXPECT_EQ(Call("  ", "x").error.message(), "미등록 모듈입니다: 모듈 ID가 비어 있습니다");
  // No module is registered in this test, yet the blank operation is the fault reported, because
  // it is checked before the lookup.
  EXPECT_EQ(Call("auth", "").error.message(),
            "선언되지 않은 동작입니다: 요청 동작(operation) 이름이 비어 있습니다");
}

TEST_F(RegistryTest, CapabilityGateNeedsTheCapabilityDeclared) {
  auto manifest = FakeModule::ValidManifest("market", {"submitProject", "getStatus", "update"});
  manifest.Capabilities = std::vector<std::string>{"market:submit"};
  // getStatus has no entry, so the gate returns "" for it and the call passes. update maps to
  // market:update, which the manifest does not list, so it is refused although the operation
  // itself is declared.
  auto module = std::make_shared<GatedFakeModule>(
      manifest, std::map<std::string, std::string>{{"submitProject", "market:submit"},
                                                   {"update", "market:update"}});
  ASSERT_FALSE(registry_.Register(module));
  EXPECT_FALSE(Call("market", "submitProject").error);
  EXPECT_FALSE(Call("market", "getStatus").error) << "no capability needed";
  auto denied = Call("market", "update");
  EXPECT_THAT(denied.error, test_support::IsError(ErrCapabilityDenied));
  EXPECT_EQ(denied.error.message(),
            "권한이 부여되지 않은 동작입니다: \"update\" 동작 실행에 필요한 \"market:update\" 권한이 "
            "\"market\" 모듈 매니페스트에 선언되어 있지 않습니다");
}

TEST_F(RegistryTest, ModuleAnswerPassesUnchangedIncludingResultWithError) {
  auto module = Add("workspace", {"runTerminal"});
  const core::Error refused = core::Error::New("명령이 거부되었습니다");
  module->OnInvoke([&](std::string_view payload) -> core::Partial<std::string> {
    // The outer spaces must arrive: Invoke trims the module and operation names but not the
    // payload.
    EXPECT_EQ(payload, "  {\"command\":\"ls\"} ");
    return {R"({"output":"x"})", refused};
  });
  auto answer = Call("workspace", "runTerminal", "  {\"command\":\"ls\"} ");
  EXPECT_EQ(answer.value, R"({"output":"x"})");
  EXPECT_EQ(answer.error, refused) << "the module's error is not wrapped";
}

TEST_F(RegistryTest, ModuleRunsWithoutAnyKernelLockHeld) {
  auto outer = Add("market", {"submitProject"});
  Add("auth", {"getSession"});
  // The inner Call takes the shared lock in Find and Register takes the exclusive one, both on the
  // thread that is still inside the outer Invoke.
  outer->OnInvoke([&](std::string_view) -> core::Partial<std::string> {
    // Re-entering the kernel for reading and for writing would deadlock under a held lock.
    auto session = Call("auth", "getSession");
    auto late = std::make_shared<FakeModule>(FakeModule::ValidManifest("late"));
    EXPECT_FALSE(registry_.Register(late));
    return session;
  });
  EXPECT_EQ(Call("market", "submitProject").value, R"({"ok":true})");
}

TEST_F(RegistryTest, RegisterRefusesNilInvalidAndDuplicateModules) {
  EXPECT_EQ(registry_.Register(nullptr), ErrNilModule);

  auto bad = FakeModule::ValidManifest("bad");
  // Two spaces, not an empty string: a blank name is refused like a missing one.
  bad.DisplayName = "  ";
  const core::Error invalid = registry_.Register(std::make_shared<FakeModule>(bad));
  EXPECT_THAT(invalid, test_support::IsError(ErrDisplayNameRequired));
  EXPECT_EQ(invalid.message(), "invalid module manifest: module displayName is required");

  Add("auth", {"first"});
  // Same ID, but it declares only "second". That "first" can still be called afterwards shows the
  // map entry was not replaced.
  auto second = std::make_shared<FakeModule>(FakeModule::ValidManifest("auth", {"second"}));
  const core::Error duplicate = registry_.Register(second);
  EXPECT_THAT(duplicate, test_support::IsError(ErrDuplicateModule));
  EXPECT_EQ(duplicate.message(), "module already registered with id \"auth\"");
  EXPECT_FALSE(Call("auth", "first").error) << "the first module stays";
}

TEST_F(RegistryTest, ManifestIdThatNeedsTrimmingIsStoredButUnreachable) {
  // Register keeps the ID as the manifest gives it, spaces included, while Invoke trims the ID it
  // is asked for. Both calls below therefore look up "padded" and miss the key " padded ".
  Add(" padded ", {"op"});
  EXPECT_THAT(Call("padded", "op").error, test_support::IsError(ErrUnknownModule));
  EXPECT_THAT(Call(" padded ", "op").error, test_support::IsError(ErrUnknownModule));
}

TEST_F(RegistryTest, ListSortsByOrderThenId) {
  // The first element fixes the pair type for the braced ones after it. The IDs become "bb", "zz"
  // and "aa"; order 10 puts "aa" and "zz" ahead of "bb" with 20, and the ID breaks the tie.
  for (auto [id, order] : {std::pair{"b", 20}, {"z", 10}, {"a", 10}}) {
    auto manifest = FakeModule::ValidManifest(std::string(id) + id);
    manifest.Order = order;
    ASSERT_FALSE(registry_.Register(std::make_shared<FakeModule>(manifest)));
  }
  std::vector<std::string> ids;
  for (const auto& manifest : registry_.List()) ids.push_back(manifest.ID);
  EXPECT_THAT(ids, ElementsAre("aa", "zz", "bb"));
}

TEST_F(RegistryTest, InitAllCallsEveryModuleInIdOrderAndCollectsFailures) {
  auto zeta = Add("zeta", {});
  auto alpha = Add("alpha", {});
  auto mid = Add("mid", {});
  zeta->FailInit("zeta broke");
  alpha->FailInit("alpha broke");
  // The modules were added as zeta, alpha, mid, yet the failures come back as alpha, zeta, and mid
  // gets its Init although alpha failed before it.
  const auto failures = registry_.InitAll(core::Context::Background());
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].message(), "alpha: alpha broke");
  EXPECT_EQ(failures[1].message(), "zeta: zeta broke");
  EXPECT_EQ(mid->init_calls(), 1);
  // The registry keeps no record of the first pass, so a second one calls Init again and the same
  // two fakes fail again.
  EXPECT_TRUE(registry_.InitAll(core::Context::Background()).size() == 2);
}

TEST(MustRegisterDeathTest, ManifestFaultEndsTheProcessWithThePanicText) {
  auto bad = FakeModule::ValidManifest("X");
  // EXPECT_DEATH runs the statement in a child process, so the test program survives the exit and
  // its own process-wide registry is left as it was. The pattern needs to match only a part of the
  // stderr text.
  EXPECT_DEATH(MustRegister(std::make_shared<FakeModule>(bad)),
               "kernel: failed to register module: invalid module manifest: module id must match");
}

}  // namespace
}  // namespace tavelund::kernel
