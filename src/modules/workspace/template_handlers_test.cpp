// New projects from the real templates: the build command the catalogue suggests is the one the
// build panel will run, and a project whose build program is missing says so when it is made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "builder/build_runner.h"
#include "core/files.h"
#include "kernel/registry.h"
#include "modules/workspace/workspace_module.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "templates/apply_template.h"

namespace tavelund::modules::workspace {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kGoMissing =
    "Go가 설치되어 있지 않습니다. `sudo apt install golang-go`로 설치할 수 있습니다";

class TemplateProjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    auto registry = std::make_shared<tavelund::workspace::ProjectRegistry>(
        test_support::TestHome() / "TavelundEditor" / "projects.json",
        test_support::TestHome() / "TavelundProjects",
        [](const std::string& dir, const std::string& id, const std::string& name,
           const std::string& slug) { return templates::ApplyTemplate(dir, id, name, slug); });
    ASSERT_FALSE(kernel_.Register(std::make_shared<Module>(registry)));
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  core::Partial<std::string> Call(std::string_view operation, std::string_view payload = "{}") {
    return kernel_.Invoke(core::Context::Background(), "workspace", operation, payload);
  }
  core::Partial<std::string> Create(std::string_view slug, std::string_view id) {
    return Call("createProject", R"({"name":"수업","slug":")" + std::string(slug) +
                                     R"(","template":")" + std::string(id) + R"("})");
  }
  // PATH becomes one folder holding exactly `programs`, each a script that does nothing.
  void OnlyThesePrograms(std::initializer_list<const char*> programs) {
    const fs::path bin = test_support::TestHome() / "bin";
    ASSERT_FALSE(core::MakeDirs(bin));
    for (const char* program : programs) {
      test_support::WriteText(bin / program, "#!/bin/sh\nexit 0\n");
      ASSERT_EQ(::chmod((bin / program).c_str(), 0755), 0);
    }
    ::setenv("PATH", bin.c_str(), 1);
  }
  std::vector<templates::TemplateInfo> Templates() {
    auto listed = Call("listTemplates");
    EXPECT_FALSE(listed.error);
    std::vector<templates::TemplateInfo> entries;
    EXPECT_FALSE(json::Read(listed.value, entries));
    return entries;
  }

  std::string saved_path_;
  kernel::ModuleRegistry kernel_;
};

TEST_F(TemplateProjectsTest, TheSuggestedBuildIsWhatTheBuildPanelRuns) {
  // pnpm installed changes nothing: a new project holds no pnpm lock file.
  OnlyThesePrograms({"npm", "pnpm", "go", "node"});
  const std::vector<templates::TemplateInfo> listed = Templates();
  ASSERT_EQ(listed.size(), 6u);
  for (const templates::TemplateInfo& entry : listed) {
    const std::string id = entry.ID;
    SCOPED_TRACE(id);
    auto created = Create("p-" + id, id);
    ASSERT_FALSE(created.error) << created.error.message();
    const fs::path folder = test_support::TestHome() / "TavelundProjects" / ("p-" + id);
    EXPECT_EQ(entry.RecommendedBuildCmd, builder::DetectBuildCommand(folder.string()));
    EXPECT_EQ(entry.Notice, "");
    EXPECT_THAT(created.value, Not(HasSubstr(R"("notice")")));
  }
}

TEST_F(TemplateProjectsTest, AGoProjectMadeWithoutGoSaysHowToInstallIt) {
  OnlyThesePrograms({"npm", "node"});
  auto created = Create("api", "go-api");
  ASSERT_FALSE(created.error) << created.error.message();
  EXPECT_THAT(created.value, HasSubstr(R"("slug":"api","template":"go-api")"));
  EXPECT_THAT(created.value, HasSubstr(R"("notice":")" + std::string(kGoMissing) + R"("})"));
  EXPECT_TRUE(fs::exists(test_support::TestHome() / "TavelundProjects" / "api" / "main.go"))
      << "the project is made all the same";
  // The creation screen's listing uses the very same words.
  for (const templates::TemplateInfo& entry : Templates()) {
    EXPECT_EQ(entry.Notice, entry.ID == "go-api" ? kGoMissing : "") << entry.ID;
  }
  // A web project on the same machine needs nothing more.
  auto web = Create("web", "web-static");
  ASSERT_FALSE(web.error);
  EXPECT_THAT(web.value, Not(HasSubstr(R"("notice")")));
}

}  // namespace
}  // namespace tavelund::modules::workspace
