// The preview rows through the kernel, with a fake browser starter: no real browser opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/files.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "support/temp_home.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// A kernel holding one module whose browser is two lambdas over this fixture's members. A test can
// change chrome_ or fail_ after SetUp and the next openBuildResult sees the new value.
class PreviewRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json", test_support::TestHome() / "TavelundProjects",
        [](const std::string& dir, const std::string&, const std::string& name, const std::string&) {
          return core::WriteWholeFile(fs::path(dir) / "index.html", "<h1>" + name + "</h1>");
        });
    PreviewSetup setup{.servers = &servers_,
                       .browser = {.find_chrome = [this] { return chrome_; },
                                   .start = [this](const std::string& program, const std::string& url) {
                                     // Recorded before fail_ is looked at, so a start that fails
                                     // still leaves its entry.
                                     started_.push_back(program + " " + url);
                                     return fail_ ? core::Error::New("cannot start") : core::Error();
                                   }}};
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry, std::move(setup))));
    ASSERT_FALSE(Call("createProject", R"({"name":"수업","slug":"lesson"})").error);
  }
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload) {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }

  // The module holds this table by pointer. Members are destroyed in reverse order, so declaring
  // it above kernel_ keeps it alive until the kernel is gone.
  preview::ServerTable servers_;
  // Empty stands for no Chrome found; the opening then goes through xdg-open and answers
  // "chrome":false.
  std::string chrome_;
  bool fail_ = false;
  std::vector<std::string> started_;
  kernel::ModuleRegistry kernel_;
};

TEST_F(PreviewRowsTest, UrlIsStableAndOpeningReportsWhichBrowser) {
  auto url = Call("getPreviewUrl", R"({"slug":"lesson"})");
  ASSERT_FALSE(url.error) << url.error.message();
  EXPECT_THAT(url.value, MatchesRegex(R"(\{"ok":true,"url":"http://127\.0\.0\.1:[0-9]+/"\})"));
  // Cuts the address out of the reply by leaving off the closing quote and brace. With port 8080
  // the reply has 42 characters and the address starts at 18, so 42 - 2 - 18 = 22 characters are
  // taken.
  const std::string address = url.value.substr(url.value.find("http://"), url.value.size() - 2 - url.value.find("http://"));

  auto opened = Call("openBuildResult", R"({"slug":"lesson"})");
  ASSERT_FALSE(opened.error);
  EXPECT_EQ(opened.value, R"({"chrome":false,"ok":true,"url":")" + address + R"("})");
  chrome_ = "/opt/chromium";
  opened = Call("openBuildResult", R"({"slug":"lesson"})");
  EXPECT_EQ(opened.value, R"({"chrome":true,"ok":true,"url":")" + address + R"("})");
  // One start for each opening, both with the address getPreviewUrl gave: the project's server is
  // reused, not started again on another port.
  EXPECT_THAT(started_, ElementsAre("xdg-open " + address, "/opt/chromium " + address));
}

TEST_F(PreviewRowsTest, FailuresOfTheProjectOrTheBrowserFailTheOperation) {
  EXPECT_TRUE(Call("getPreviewUrl", R"({"slug":"nobody"})").error);
  // The slug is good here; the undeclared key alone makes the call fail.
  EXPECT_TRUE(Call("getPreviewUrl", R"({"slug":"lesson","extra":1})").error);
  EXPECT_EQ(Call("getPreviewUrl", "{}").error.message(), "프로젝트 식별자(slug) 또는 루트 경로가 필요합니다");
  fail_ = true;
  auto opened = Call("openBuildResult", R"({"slug":"lesson"})");
  EXPECT_EQ(opened.error.message(), "브라우저 열기 실패: cannot start");
  EXPECT_TRUE(opened.value.empty());
}

}  // namespace
}  // namespace tavelund::modules::workspace
