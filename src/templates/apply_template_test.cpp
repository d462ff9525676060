/*
 * Writes templates into folders below a test home and compares what is then on disk. The first
 * tests go through ApplyTemplate with catalogue ids and check file sets, filled placeholders and
 * what happens to files already there. The later ones provoke a failure, by a handmade
 * TemplateInfo given to WriteTemplate or by something placed in the way, and check the error and
 * that the folder is left as it was. ASSERT_FALSE on a returned core::Error means that the call
 * succeeded.
 */
#include "templates/apply_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness/agent_rules/install_harness_templates.h"
#include "harness/errors.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "templates/catalogue.h"
#include "templates/errors.h"
#include "support/error_matchers.h"

namespace tavelund::templates {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using test_support::WriteText;
using ::testing::HasSubstr;
using ::testing::Not;

// Lists regular files only, as "/"-separated paths relative to root, so an empty folder left
// behind does not show and needs a check of its own. The iterator does not descend into linked
// folders, and a link whose target is missing is not counted as a file.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

TEST(ApplyTemplateTest, UnknownIdWritesWebStaticAndItsReadmeNamesTheIdAsked) {
  const fs::path project = test_support::TestHome() / "projects" / "quiz";

  ASSERT_FALSE(ApplyTemplate(project.string(), "no-such-template", "우리 반 퀴즈", "quiz"));

  // The exact set also shows that no hook files appear in a folder that had no .git; the test with
  // an existing .git/hooks covers the other case.
  EXPECT_EQ(FilesUnder(project),
            (std::set<std::string>{"AGENTS.md", "README.md", "index.html", "main.js",
                                   "package.json", "style.css"}));
  EXPECT_EQ(ReadAll(project / "README.md"),
            "# 우리 반 퀴즈\n\nTavelund Editor Project (no-such-template)\n");
  EXPECT_THAT(ReadAll(project / "index.html"), HasSubstr("<title>우리 반 퀴즈</title>"));
  EXPECT_THAT(ReadAll(project / "package.json"), HasSubstr(R"("name": "quiz")"));
  EXPECT_EQ(ReadAll(project / "AGENTS.md"), std::string(*harness::AgentRulesText()));
  struct stat st {};
  ASSERT_EQ(::stat((project / "index.html").c_str(), &st), 0);
  // Template files are data, so no execute bit may be set for anyone.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST(ApplyTemplateTest, PlaceholdersFilledAndJsxDoubleBracesKept) {
  const fs::path project = test_support::TestHome() / "react";

  // The project name itself holds a placeholder. In the starter files it is replaced by the slug,
  // giving "앱 my-app", while the README is formatted straight from the name and keeps the braces.
  ASSERT_FALSE(ApplyTemplate(project.string(), "react-vite", "앱 {{PROJECT_SLUG}}", "my-app"));

  const std::string app = ReadAll(project / "src/App.tsx");
  EXPECT_THAT(app, HasSubstr(R"(const projectName = "앱 my-app";)"));
  // JSX opens an inline style object with two braces, so the filling must react to its own
  // placeholder names and not to every "{{".
  EXPECT_THAT(app, HasSubstr("style={{"));
  EXPECT_THAT(app, Not(HasSubstr("{{PROJECT_")));
  EXPECT_EQ(ReadAll(project / "README.md"), "# 앱 {{PROJECT_SLUG}}\n\nTavelund Editor Project (react-vite)\n");
  for (const std::string& file : FilesUnder(project)) {
    if (file == "README.md") continue;  // the name as typed, checked above
    EXPECT_THAT(ReadAll(project / file), Not(HasSubstr("{{PROJECT_"))) << file;
  }
}

TEST(ApplyTemplateTest, ExistingReadmeAndRulesKeptOtherFilesOverwrittenHooksReplaced) {
  const fs::path project = test_support::TestHome() / "game";
  WriteText(project / "README.md", "선생님 메모\n");
  WriteText(project / "AGENTS.md", "우리 규칙\n");
  WriteText(project / "game.js", "old game");
  WriteText(project / "notes.txt", "keep");
  WriteText(project / ".git/hooks/pre-commit", "old hook");

  ASSERT_FALSE(ApplyTemplate(project.string(), "vanilla-game", "게임", "game"));

  EXPECT_EQ(ReadAll(project / "README.md"), "선생님 메모\n");
  EXPECT_EQ(ReadAll(project / "AGENTS.md"), "우리 규칙\n");
  // Comparing with the unfilled catalogue text works because filling leaves this file as it is; a
  // placeholder added to the starter's game.js would break this line.
  EXPECT_EQ(ReadAll(project / "game.js"), (*GetTemplate("vanilla-game"))->Files.at("game.js"));
  EXPECT_EQ(ReadAll(project / "notes.txt"), "keep");
  EXPECT_EQ(ReadAll(project / ".git/hooks/pre-commit"), std::string(*harness::HookText("pre-commit")));
  EXPECT_TRUE(fs::exists(project / ".git/hooks/pre-push"));
}

TEST(ApplyTemplateTest, GoApiHasNoAssetsButGetsItsReadme) {
  const fs::path project = test_support::TestHome() / "api";

  ASSERT_FALSE(ApplyTemplate(project.string(), "go-api", "급식 API", "lunch-api"));

  EXPECT_EQ(FilesUnder(project),
            (std::set<std::string>{"AGENTS.md", "README.md", "go.mod", "main.go"}));
  // The slug becomes the module name, while the display name, spaces and Korean included, goes
  // into main.go.
  EXPECT_EQ(ReadAll(project / "go.mod"), "module lunch-api\n\ngo 1.22\n");
  EXPECT_THAT(ReadAll(project / "main.go"), HasSubstr(R"(serviceName = "급식 API")"));
  EXPECT_EQ(ReadAll(project / "README.md"), "# 급식 API\n\nTavelund Editor Project (go-api)\n");
}

TEST(ApplyTemplateTest, EduTemplateCarriesKitAndFontUnchanged) {
  const fs::path project = test_support::TestHome() / "lesson";

  ASSERT_FALSE(ApplyTemplate(project.string(), "edu-lesson", "식물 관찰", "plants"));

  // The reference outlives the temporary result, because the pointer inside it leads into the
  // catalogue and not into the result.
  const TemplateInfo& info = **GetTemplate("edu-lesson");
  EXPECT_EQ(ReadAll(project / "assets/uicons-regular-rounded.woff2"),
            info.Assets.at("assets/uicons-regular-rounded.woff2"));
  // The scripts are in Files and so pass through the placeholder filling, unlike the font in
  // Assets; equality here shows that the filling changes nothing in them.
  EXPECT_EQ(ReadAll(project / "assets/classroom-ui.js"), info.Files.at("assets/classroom-ui.js"));
  EXPECT_EQ(ReadAll(project / "sdk/oskaro-app-sdk.js"), info.Files.at("sdk/oskaro-app-sdk.js"));
}

TEST(ApplyTemplateTest, StudentIdentifierInTemplateWritesNothing) {
  const fs::path project = test_support::TestHome() / "bad";
  // Only the second file holds the keyword. The check covers all texts before the project folder
  // is opened or created, so not even the harmless index.html or the folder itself may exist
  // afterwards.
  const TemplateInfo info{.ID = "bad", .Files = {{"index.html", "<p>ok</p>"}, {"form.js", "// 학번 입력"}}};

  const core::Error err = WriteTemplate(project.string(), info, "bad", "이름", "bad");

  EXPECT_THAT(err, test_support::IsError(ErrStudentIdentifier));
  EXPECT_THAT(err.message(), HasSubstr("파일 form.js 에서 학생 식별자 키워드 \"학번\" 발견됨"));
  EXPECT_FALSE(fs::exists(project));
}

TEST(ApplyTemplateTest, PathLeavingTheProjectIsRefusedUnchanged) {
  const fs::path project = test_support::TestHome() / "p";
  const TemplateInfo info{.ID = "evil", .Assets = {{"../outside.bin", "x"}}};

  const core::Error err = WriteTemplate(project.string(), info, "evil", "이름", "p");

  // Compared for equality and not with IsError, because the refusal must come back without any
  // text wrapped around it.
  EXPECT_EQ(err, harness::ErrOutsideRoot);
  EXPECT_FALSE(fs::exists(test_support::TestHome() / "outside.bin"));
}

TEST(ApplyTemplateTest, UnwritableFileStopsWithTheFailure) {
  const fs::path project = test_support::TestHome() / "p";
  // A folder where a file must go makes the write fail whoever runs the test.
  fs::create_directories(project / "main.js");

  const core::Error err = ApplyTemplate(project.string(), "web-static", "앱", "p");

  // Files are written in key order, so index.html has already been written when main.js fails.
  EXPECT_THAT(err.message(), HasSubstr("main.js: is a directory"));
  // The README step comes after the template's files, so a failure among them must return before
  // it.
  EXPECT_FALSE(fs::exists(project / "README.md"));
}

TEST(ApplyTemplateTest, AFailureHalfWayPutsTheTeachersFolderBackAsItWas) {
  const fs::path project = test_support::TestHome() / "class";
  WriteText(project / "index.html", "teacher's page");
  ::chmod((project / "index.html").c_str(), 0600);
  WriteText(project / "z", "teacher's file where the template wants a folder");
  // The key order makes this a failure half way: "a/b/new.txt" creates a file and two folders,
  // "index.html" replaces the teacher's page, and "z/blocked.txt" then fails because "z" is a
  // file. Undo thus has both a new file to remove and an old one to restore.
  const TemplateInfo info{.ID = "t",
                          .Files = {{"a/b/new.txt", "new"}, {"index.html", "template page"}, {"z/blocked.txt", "x"}}};

  const core::Error err = WriteTemplate(project.string(), info, "t", "이름", "class");

  EXPECT_THAT(err.message(), HasSubstr("not a directory"));
  EXPECT_EQ(ReadAll(project / "index.html"), "teacher's page");
  struct stat st {};
  ASSERT_EQ(::stat((project / "index.html").c_str(), &st), 0);
  // The template's write and the restoring write both pass 0644, yet the mode has to end as the
  // 0600 set above.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FilesUnder(project), (std::set<std::string>{"index.html", "z"}));
  // FilesUnder would not notice an empty "a" or "a/b", so the folder is checked directly.
  EXPECT_FALSE(fs::exists(project / "a")) << "folders made for the template go too";
}

TEST(ApplyTemplateTest, ALinkInTheFolderCarriesNoFileOutOfIt) {
  const fs::path project = test_support::TestHome() / "copied";
  const fs::path outside = test_support::TestHome() / "outside";
  fs::create_directories(project);
  fs::create_directories(outside);
  // One link leads to an existing folder, the other to a file that does not exist, where a write
  // following the link would create style.css in outside. The edu-lesson run meets the first, the
  // web-static run the second.
  ASSERT_EQ(::symlink(outside.c_str(), (project / "assets").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "style.css").c_str(), (project / "style.css").c_str()), 0);

  EXPECT_THAT(ApplyTemplate(project.string(), "edu-lesson", "이름", "copied"), test_support::IsError(harness::ErrOutsideRoot));
  EXPECT_THAT(ApplyTemplate(project.string(), "web-static", "이름", "copied"), test_support::IsError(harness::ErrOutsideRoot));

  EXPECT_TRUE(fs::is_empty(outside));
  // The two links may remain, as FilesUnder counts neither of them.
  EXPECT_TRUE(FilesUnder(project).empty()) << "what was written before the refusal is taken back";
}

}  // namespace
}  // namespace tavelund::templates
