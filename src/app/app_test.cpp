/*
 * Tests the application object and the invoke command on top of fake modules, with a registry
 * local to each test so that none sees another's modules. No shell is attached, so Startup skips
 * the tray and the browser opener and what remains is the stored context and module
 * initialisation.
 */
#include "app/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <sstream>

#include "app/invoke_command.h"
#include "kernel/errors.h"
#include "kernel/testing/fake_module.h"

namespace tavelund::app {
namespace {

using kernel::fakes::FakeModule;
using ::testing::HasSubstr;

TEST(AppTest, AppInfoIsTheConstantBuildRecordAndTheSandbox) {
  kernel::ModuleRegistry registry;
  App app(registry);
  ::setenv("TAVELUND_SANDBOX", "none", 1);
  const std::string unconfined = json::Write(app.GetAppInfo());
  ::setenv("TAVELUND_SANDBOX", "bubblewrap", 1);
  const std::string bubblewrap = json::Write(app.GetAppInfo());
  ::unsetenv("TAVELUND_SANDBOX");
  EXPECT_THAT(unconfined, ::testing::StartsWith(
                              R"({"version":"0.1.96","channel":"buildtest","testBuild":true,)"
                              R"("sandbox":{"mode":"none","landlockAbi":0,"weaker":true,"summary":")"));
  EXPECT_THAT(unconfined, HasSubstr(R"("cannotRead":[],"notice":"설정(TAVELUND_SANDBOX=none)으로)"));
  EXPECT_THAT(bubblewrap, HasSubstr(R"("sandbox":{"mode":"bubblewrap","landlockAbi":0,"weaker":false,)"));
  EXPECT_THAT(bubblewrap, HasSubstr(R"("canWrite":["프로젝트 폴더",)"));
  EXPECT_THAT(bubblewrap, HasSubstr(R"(,"notice":""}})"));
}

TEST(AppTest, InvokeBeforeStartupUsesBackgroundContextThenTheStoredOne) {
  kernel::ModuleRegistry registry;
  auto module = std::make_shared<FakeModule>(FakeModule::ValidManifest("hwpform", {"getTemplates"}));
  ASSERT_FALSE(registry.Register(module));
  App app(registry);
  EXPECT_FALSE(app.context().Done());
  EXPECT_EQ(app.InvokeModule("hwpform", "getTemplates", "{}").value, R"({"ok":true})");

  auto [ctx, cancel] = core::WithCancel(core::Context::Background());
  app.Startup(ctx);
  EXPECT_EQ(module->init_calls(), 1);
  // The cancel comes after the context was handed over. The stored copy still sees it, which a
  // fallback background context would not.
  cancel();
  EXPECT_TRUE(app.context().Done()) << "calls after start-up carry the shell's context";
}

TEST(AppTest, StartupLogsEveryInitFailureAndGoesOn) {
  kernel::ModuleRegistry registry;
  auto broken = std::make_shared<FakeModule>(FakeModule::ValidManifest("auth"));
  broken->FailInit("no profile folder");
  ASSERT_FALSE(registry.Register(broken));
  App app(registry);
  ::testing::internal::CaptureStderr();
  app.Startup(core::Context::Background());
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The whole captured text must match, so this also shows that the failure is logged once and
  // nothing else is.
  const std::regex line(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} 모듈 초기화 실패: auth: no profile folder\n)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST(InvokeCommandTest, PrintsResultErrorOrBothWithTheExitStatus) {
  kernel::ModuleRegistry registry;
  auto module = std::make_shared<FakeModule>(FakeModule::ValidManifest("workspace", {"runTerminal"}));
  ASSERT_FALSE(registry.Register(module));
  App app(registry);

  struct Case {
    std::vector<std::string> args;
    core::Partial<std::string> answer;
    int status;
    std::string out, err;
  };
  // The first case leaves out the payload and the handler must still receive "{}". The third has
  // output and an error together: both are printed, each to its own stream, and the error decides
  // the status, 1. The last lacks an operation, so it gets the usage text and status 2.
  const Case cases[] = {
      {{"workspace", "runTerminal"}, {R"({"a":1})", {}}, 0, "{\"a\":1}\n", ""},
      {{"workspace", "runTerminal", "{}"}, {"", core::Error::New("실패")}, 1, "", "실패\n"},
      {{"workspace", "runTerminal", "{}"}, {"output", core::Error::New("거부")}, 1, "output\n", "거부\n"},
      {{"workspace"}, {}, 2, "", "사용법: tavelund-editor invoke MODULE OPERATION [PAYLOAD]\n"},
  };
  for (const Case& c : cases) {
    // The handler is replaced in each round and holds the case by reference, which is valid
    // because the command runs within the same round.
    module->OnInvoke([&](std::string_view payload) {
      EXPECT_EQ(payload, "{}");
      return c.answer;
    });
    std::ostringstream out, err;
    EXPECT_EQ(RunInvokeCommand(app, c.args, out, err), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace tavelund::app
