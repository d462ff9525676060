// Every template applied into a folder of its own, its build script run with plain node (no
// installs), and the project's texts checked the way node and deploy inspection read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/subprocess.h"
#include "support/file_fixtures.h"
#include "support/temp_home.h"
#include "templates/apply_template.h"
#include "templates/student_identifiers.h"

namespace tavelund::templates {
namespace {

namespace fs = std::filesystem;
using test_support::ReadAll;
using ::testing::HasSubstr;

// Quotes, markup characters and a backslash: a name that breaks any file it is pasted into raw.
constexpr std::string_view kName = "우리 반 \"퀴즈\" & <실험> \\ '끝'";

std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

// Arguments go as a vector with no shell in between, so file names need no quoting. HOME points at
// the test home to keep npm away from the user's own settings, and the update notifier is off so
// that it adds no lines to the captured output.
core::Partial<core::ProcessOutput> RunIn(const fs::path& dir, std::string program,
                                       std::vector<std::string> args) {
  return core::RunProcess(core::Context::Background(),
                          core::Command{.program = std::move(program),
                                        .args = std::move(args),
                                        .working_dir = dir,
                                        .extra_env = {"HOME=" + test_support::TestHome().string(),
                                                      "npm_config_update_notifier=false"}});
}

// The build script exactly as the package manager runs it, without installing anything.
core::Partial<core::ProcessOutput> RunBuild(const fs::path& project) {
  // npm mixes lines of its own into the output, which is why the build test looks for the message
  // inside it and not for an exact match.
  if (core::LookPath("npm")) return RunIn(project, "npm", {"run", "build", "--offline"});
  // Without npm, node prints the script text from package.json and sh runs it in the project
  // folder. node -p ends its output with a newline, which is taken off first.
  auto script = RunIn(project, "node", {"-p", "require('./package.json').scripts.build"});
  std::string text = script.value.combined;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return RunIn(project, "sh", {"-c", text});
}

// Each template id gets its own folder, so the templates of one test never mix. A failed apply is
// recorded, but the path is still returned.
fs::path Apply(const std::string& id) {
  const fs::path project = test_support::TestHome() / id;
  EXPECT_FALSE(ApplyTemplate(project.string(), id, kName, "class-" + id));
  return project;
}

TEST(TemplatesIntegrationTest, BuildScriptsProduceTheDescribedDist) {
  const std::set<std::string> kit = {"assets/classroom-ui.css", "assets/classroom-ui.js",
                                     "assets/uicons.css", "assets/uicons-regular-rounded.woff2",
                                     "sdk/oskaro-app-sdk.js"};
  // Four files of its own plus the five of the kit: both education templates must put exactly
  // these nine into dist.
  std::set<std::string> edu = {"index.html", "style.css", "app.js", "edu-spec.json"};
  edu.insert(kit.begin(), kit.end());
  const struct {
    std::string id;
    std::string message;
    std::set<std::string> dist;
  } cases[] = {
      {"web-static", "정적 빌드 완료: dist/ 생성됨", {"index.html", "style.css", "main.js"}},
      {"vanilla-game", "게임 빌드 완료: dist/ 생성됨", {"index.html", "game.js"}},
      {"edu-app-standard", "생태계 표준 교육앱 빌드 완료: dist/ 생성됨", edu},
      {"edu-lesson", "교실 학습지 앱 빌드 완료: dist/ 생성됨", edu},
  };
  ASSERT_TRUE(core::LookPath("node").has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const fs::path project = Apply(c.id);

    auto build = RunBuild(project);

    ASSERT_EQ(build.value.exit_code, 0) << build.value.combined;
    EXPECT_THAT(build.value.combined, HasSubstr(c.message + "\n"));
    EXPECT_EQ(FilesUnder(project / "dist"), c.dist);
    for (const std::string& file : c.dist) {
      // The build copies and does not transform: dist/app.js must equal app.js byte for byte.
      EXPECT_EQ(ReadAll(project / "dist" / file), ReadAll(project / file)) << file;
    }
  }
}

TEST(TemplatesIntegrationTest, EduBuildCopiesOnlyKitFilesThatExist) {
  const fs::path project = Apply("edu-lesson");
  // Two of the five kit files are gone before the build, which must still exit with 0 and copy the
  // others, such as classroom-ui.css.
  fs::remove(project / "assets/uicons.css");
  fs::remove(project / "assets/uicons-regular-rounded.woff2");

  auto build = RunBuild(project);

  ASSERT_EQ(build.value.exit_code, 0) << build.value.combined;
  EXPECT_TRUE(fs::is_directory(project / "dist/sdk"));
  EXPECT_FALSE(fs::exists(project / "dist/assets/uicons.css"));
  EXPECT_TRUE(fs::exists(project / "dist/assets/classroom-ui.css"));
}

TEST(TemplatesIntegrationTest, AnyNameLeavesEveryFileValidAndShowsTheNameAsTyped) {
  for (const std::string id :
       {"web-static", "react-vite", "vanilla-game", "go-api", "edu-app-standard", "edu-lesson"}) {
    SCOPED_TRACE(id);
    const fs::path project = Apply(id);
    std::map<std::string, std::string> texts;
    for (const std::string& file : FilesUnder(project)) {
      const fs::path path = project / file;
      // The font is binary, so it stays out of the texts handed to the identifier check.
      if (path.extension() != ".woff2") texts[file] = ReadAll(path);
      if (path.extension() == ".json") {
        // With -e there is no script path, so process.argv[1] is the file name. Broken JSON makes
        // JSON.parse throw, and node then exits with a non-zero code.
        auto parsed = RunIn(project, "node", {"-e", "JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'))", file});
        EXPECT_EQ(parsed.value.exit_code, 0) << file << ": " << parsed.value.combined;
      } else if (path.extension() == ".js") {
        // --check parses the script without running it, so code written for a browser can be
        // checked here too.
        auto checked = RunIn(project, "node", {"--check", file});
        EXPECT_EQ(checked.value.exit_code, 0) << file << ": " << checked.value.combined;
      } else if (path.extension() == ".html") {
        // Quotes, ampersand and angle brackets must arrive as character references; the backslash
        // has no meaning in HTML and stays as it is.
        EXPECT_THAT(texts[file],
                    HasSubstr("<title>우리 반 &#34;퀴즈&#34; &amp; &lt;실험&gt; \\ &#39;끝&#39;</title>"))
            << file;
      }
    }
    if (texts.contains("edu-spec.json")) {
      // require undoes the JSON escaping, so this compares the name as typed, quotes and backslash
      // included.
      auto title = RunIn(project, "node", {"-p", "require('./edu-spec.json').appTitle"});
      EXPECT_EQ(title.value.combined, std::string(kName) + "\n");
    }
    if (texts.contains("package.json")) {
      auto name = RunIn(project, "node", {"-p", "require('./package.json').name"});
      EXPECT_EQ(name.value.combined, "class-" + id + "\n");
    }
    // Everything a new project holds must pass the check deploy inspection runs.
    EXPECT_FALSE(CheckForStudentIdentifiers(texts));
  }
}

}  // namespace
}  // namespace tavelund::templates
