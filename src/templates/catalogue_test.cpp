/*
 * Holds the catalogue against expectations written out by hand and against the source folders its
 * contents are packed from. The first tests fix the order, the texts and the file names of each
 * template, the next two compare packed bytes with files on disk, and the last two cover the
 * failed lookup and the JSON form. The folder tests need the two directory macros to be defined by
 * the build and the folders to be there when the tests run.
 */
#include "templates/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/json.h"
#include "templates/errors.h"
#include "templates/kit.h"
#include "support/error_matchers.h"

namespace tavelund::templates {
namespace {

using ::testing::ElementsAreArray;

// Binary mode keeps line ends as they are, which a byte comparison needs. A file that cannot be
// opened reads as an empty string, so a wrong folder shows up as a mismatch with the packed text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reduces a file map to its paths, so that a failed comparison prints names and not whole file
// contents.
std::set<std::string> Keys(const std::map<std::string, std::string>& files) {
  std::set<std::string> keys;
  for (const auto& [path, text] : files) keys.insert(path);
  return keys;
}

TEST(CatalogueTest, SixEntriesInOrderWithTheirFixedTexts) {
  // The texts are repeated here and not read from the catalogue's own table, so changing one there
  // fails until it is changed here as well.
  const struct {
    const char* id;
    const char* name;
    const char* category;
    const char* icon;
    const char* build;
    const char* description;
  } expected[] = {
      {"web-static", "정적 웹 (Vanilla Web)", "web", "fi fi-rr-browser", "npm run build",
       "HTML5, Modern CSS, Vanilla JavaScript 기반의 가벼운 웹 앱"},
      {"react-vite", "React 19 + Vite", "web", "fi fi-rr-atom", "npm run build",
       "React 19, TypeScript 및 현대적 번들러 Vite 기반 고성능 SPA"},
      {"vanilla-game", "인터랙티브 학습 게임 (Canvas 2D)", "game", "fi fi-rr-gamepad", "npm run build",
       "HTML5 Canvas 2D 기반 교실 수업용 대화형 게임 템플릿"},
      {"go-api", "Go 경량 API 서버", "api", "fi fi-rr-server", "go build -o dist/app.exe .",
       "표준 라이브러리 net/http 기반의 고속 마이크로서비스 백엔드"},
      {"edu-app-standard", "생태계 표준 교육용 앱 (Oskaro SDK)", "edu", "fi fi-rr-graduation-cap",
       "npm run build",
       "Oskaro 공식 SDK 내장, 학생 익명성 보호, 캔버스 스케치/사진 1200px 자동 압축 제출 완비 "
       "(edu-app-forge 스킬)"},
      {"edu-lesson", "초·중등 공통 교실 학습지 (Edu Lesson)", "edu", "fi fi-rr-book-alt",
       "npm run build",
       "도입-활동-정리-제출 4단계 구조, 퀴즈 및 스케치 캔버스, 제출 바 내장 교실 표준 학습지"},
  };
  const std::vector<TemplateInfo>& catalogue = ListTemplates();
  // Must stop the test on a mismatch, since the loop below uses the catalogue's size to index
  // expected.
  ASSERT_EQ(catalogue.size(), std::size(expected));
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(catalogue[i].ID, expected[i].id);
    EXPECT_EQ(catalogue[i].Name, expected[i].name);
    EXPECT_EQ(catalogue[i].Category, expected[i].category);
    EXPECT_EQ(catalogue[i].Icon, expected[i].icon);
    EXPECT_EQ(catalogue[i].RecommendedBuildCmd, expected[i].build);
    EXPECT_EQ(catalogue[i].Description, expected[i].description);
  }
}

TEST(CatalogueTest, EachTemplateHoldsItsStarterFiles) {
  const std::set<std::string> kit_texts = {"assets/classroom-ui.css", "assets/classroom-ui.js",
                                           "assets/uicons.css", "sdk/oskaro-app-sdk.js"};
  // Takes the set by value, so each call merges the kit's paths into its own copy.
  const auto with_kit = [&](std::set<std::string> own) {
    own.insert(kit_texts.begin(), kit_texts.end());
    return own;
  };
  const std::map<std::string, std::set<std::string>> expected = {
      {"web-static", {"index.html", "main.js", "package.json", "style.css"}},
      {"react-vite",
       {"index.html", "package-lock.json", "package.json", "src/App.tsx", "src/main.tsx",
        "tsconfig.json", "vite.config.ts"}},
      {"vanilla-game", {"game.js", "index.html", "package.json"}},
      {"go-api", {"go.mod", "main.go"}},
      {"edu-app-standard",
       with_kit({"app.js", "edu-spec.json", "index.html", "package.json", "style.css"})},
      {"edu-lesson", with_kit({"app.js", "edu-spec.json", "index.html", "package.json", "style.css"})},
  };
  for (const auto& [id, files] : expected) {
    SCOPED_TRACE(id);
    auto info = GetTemplate(id);
    // The lines below dereference info, so a missing template has to end the test here.
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(Keys((*info)->Files), files);
    // The flag that adds the kit cannot be seen from outside. The category stands in for it,
    // because the two entries with the kit are the two in "edu"; a kit template of another
    // category would need a different test here.
    if ((*info)->Category == "edu") {
      EXPECT_EQ(Keys((*info)->Assets), std::set<std::string>{"assets/uicons-regular-rounded.woff2"});
    } else {
      EXPECT_TRUE((*info)->Assets.empty());
    }
  }
}

TEST(CatalogueTest, KitIsPackedByteForByte) {
  const std::filesystem::path kit = TAVELUND_KIT_DIR;
  EXPECT_EQ(ClassroomUiCss(), ReadFile(kit / "assets/classroom-ui.css"));
  EXPECT_EQ(ClassroomUiJs(), ReadFile(kit / "assets/classroom-ui.js"));
  EXPECT_EQ(UiconsCss(), ReadFile(kit / "assets/uicons.css"));
  EXPECT_EQ(AppSdkJs(), ReadFile(kit / "sdk/oskaro-app-sdk.js"));
  // A fixed length besides the comparison with the file: swapping the font in the source folder
  // and packing it again would pass the next line but not this one.
  EXPECT_EQ(UiconsFont().size(), 385636u);
  EXPECT_EQ(UiconsFont(), ReadFile(kit / "assets/uicons-regular-rounded.woff2"));

  // The lines above check the kit's accessors alone; these check that AddKit put the same bytes
  // under the right paths.
  const TemplateInfo& lesson = **GetTemplate("edu-lesson");
  EXPECT_EQ(lesson.Files.at("sdk/oskaro-app-sdk.js"), AppSdkJs());
  EXPECT_EQ(lesson.Assets.at("assets/uicons-regular-rounded.woff2"), UiconsFont());
}

TEST(CatalogueTest, StarterFilesArePackedByteForByte) {
  const std::filesystem::path starters = TAVELUND_STARTERS_DIR;
  for (const TemplateInfo& info : ListTemplates()) {
    for (const auto& [path, text] : info.Files) {
      // Files also holds the kit texts that AddKit put there. A path with no file in this
      // template's starter folder is passed over, and the kit test above compares those texts with
      // their own source.
      if (std::filesystem::exists(starters / info.ID / path)) {
        EXPECT_EQ(text, ReadFile(starters / info.ID / path)) << info.ID << "/" << path;
      }
    }
  }
}

TEST(CatalogueTest, UnknownIdIsNotFound) {
  // Lookup is exact: another case or a leading space already makes an id unknown. The fallback to
  // the default template belongs to ApplyTemplate and must not show here.
  for (std::string_view id : {"", "nope", "Web-Static", " web-static"}) {
    auto info = GetTemplate(id);
    ASSERT_FALSE(info.has_value()) << id;
    // The error has to satisfy both kinds of reader: code that tests for ErrTemplateNotFound and
    // people who read the message with the id in it.
    EXPECT_THAT(info.error(), test_support::IsError(ErrTemplateNotFound));
    EXPECT_EQ(info.error().message(), fmt::format("템플릿을 찾을 수 없습니다: {}", id));
  }
}

TEST(CatalogueTest, JsonFormKeepsKeyOrderAndNeverShowsAssets) {
  const std::vector<TemplateInfo> summaries = TemplateSummaries();
  // Guards the indexes 3 and 0 used below.
  ASSERT_EQ(summaries.size(), 6u);
  // Index 3 is go-api, the fourth entry. Its Files are empty in a summary, and the expected text
  // accordingly ends without a "files" key.
  EXPECT_EQ(json::Write(summaries[3]),
            R"({"id":"go-api","name":"Go 경량 API 서버",)"
            R"("description":"표준 라이브러리 net/http 기반의 고속 마이크로서비스 백엔드",)"
            R"("category":"api","icon":"fi fi-rr-server",)"
            R"("recommendedBuildCmd":"go build -o dist/app.exe ."})");

  TemplateInfo with_files = summaries[0];
  // Given with "b.txt" first on purpose: the map sorts its keys, so the JSON must list "a.txt"
  // before it.
  with_files.Files = {{"b.txt", "2"}, {"a.txt", "1"}};
  with_files.Assets = {{"font.woff2", "bytes"}};
  const std::string encoded = json::Write(with_files);
  EXPECT_THAT(encoded, ::testing::EndsWith(R"("recommendedBuildCmd":"npm run build",)"
                                           R"("files":{"a.txt":"1","b.txt":"2"}})"));
  // Assets are filled above, so this shows that they are left out even when present and not merely
  // because they were empty.
  EXPECT_THAT(encoded, ::testing::Not(::testing::HasSubstr("font.woff2")));
}

}  // namespace
}  // namespace tavelund::templates
