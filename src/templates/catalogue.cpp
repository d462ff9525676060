/*
 * Joins a constant table of descriptions with packed file contents into the list of templates.
 * BuildCatalogue makes one TemplateInfo for each table row, adds the starter files stored under
 * its id and, where the row asks for it, the shared classroom kit. ListTemplates keeps the result
 * in a static, and the summaries and the lookup by id both read from there.
 */
#include "templates/catalogue.h"

#include <array>

#include "core/error.h"
#include "packed/tavelund_template_starters.h"
#include "templates/errors.h"
#include "templates/kit.h"

namespace tavelund::templates {

namespace {

// The views point at string literals, which lets the table be constexpr; BuildCatalogue copies
// them into strings.
struct Entry {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::string_view icon;
  std::string_view build_cmd;
  bool with_kit;
};

// What the build panel runs for a new project: its starter files carry no pnpm lock file, so the
// build goes through npm even where pnpm is installed, and a Go project is built as a package.
constexpr std::string_view kNpmBuild = "npm run build";

// The row order is the order callers see. The size is written out, so raise it with a new row; if
// it were larger than the number of rows, the array would end in entries with empty texts.
constexpr std::array<Entry, 6> kEntries = {{
    {"web-static", "정적 웹 (Vanilla Web)", "HTML5, Modern CSS, Vanilla JavaScript 기반의 가벼운 웹 앱",
     "web", "fi fi-rr-browser", kNpmBuild, false},
    {"react-vite", "React 19 + Vite", "React 19, TypeScript 및 현대적 번들러 Vite 기반 고성능 SPA",
     "web", "fi fi-rr-atom", kNpmBuild, false},
    {"vanilla-game", "인터랙티브 학습 게임 (Canvas 2D)",
     "HTML5 Canvas 2D 기반 교실 수업용 대화형 게임 템플릿", "game", "fi fi-rr-gamepad",
     kNpmBuild, false},
    {"go-api", "Go 경량 API 서버", "표준 라이브러리 net/http 기반의 고속 마이크로서비스 백엔드",
     "api", "fi fi-rr-server", "go build -o dist/app.exe .", false},
    {"edu-app-standard", "생태계 표준 교육용 앱 (Oskaro SDK)",
     "Oskaro 공식 SDK 내장, 학생 익명성 보호, 캔버스 스케치/사진 1200px 자동 압축 제출 완비 "
     "(edu-app-forge 스킬)",
     "edu", "fi fi-rr-graduation-cap", kNpmBuild, true},
    {"edu-lesson", "초·중등 공통 교실 학습지 (Edu Lesson)",
     "도입-활동-정리-제출 4단계 구조, 퀴즈 및 스케치 캔버스, 제출 바 내장 교실 표준 학습지", "edu",
     "fi fi-rr-book-alt", kNpmBuild, true},
}};

void AddStarterFiles(TemplateInfo& info) {
  // The slash belongs to the prefix so that an id matches whole folder names only, not a longer
  // name that begins with it. Cutting the prefix off turns "go-api/main.go" into "main.go".
  const std::string prefix = info.ID + "/";
  for (const starters_packed::PackedFile& file : starters_packed::Files()) {
    if (file.path.starts_with(prefix)) {
      info.Files.emplace(std::string(file.path.substr(prefix.size())), std::string(file.bytes));
    }
  }
}

// Has to run after AddStarterFiles: assignment replaces an entry of the same path, whereas emplace
// would keep the one already there. The font goes to Assets because WriteTemplate scans Files for
// student identifiers and fills their placeholders, but writes Assets as they are.
void AddKit(TemplateInfo& info) {
  info.Files["assets/classroom-ui.css"] = ClassroomUiCss();
  info.Files["assets/classroom-ui.js"] = ClassroomUiJs();
  info.Files["assets/uicons.css"] = UiconsCss();
  info.Files["sdk/oskaro-app-sdk.js"] = AppSdkJs();
  info.Assets["assets/uicons-regular-rounded.woff2"] = UiconsFont();
}

std::vector<TemplateInfo> BuildCatalogue() {
  std::vector<TemplateInfo> catalogue;
  catalogue.reserve(kEntries.size());
  for (const Entry& entry : kEntries) {
    TemplateInfo info{.ID = std::string(entry.id),
                      .Name = std::string(entry.name),
                      .Description = std::string(entry.description),
                      .Category = std::string(entry.category),
                      .Icon = std::string(entry.icon),
                      .RecommendedBuildCmd = std::string(entry.build_cmd)};
    AddStarterFiles(info);
    if (entry.with_kit) AddKit(info);
    catalogue.push_back(std::move(info));
  }
  return catalogue;
}

}  // namespace

const std::vector<TemplateInfo>& ListTemplates() {
  // Concurrent first calls wait for a single build. The vector never changes after that, which is
  // what lets GetTemplate hand out pointers to its elements.
  static const std::vector<TemplateInfo> kCatalogue = BuildCatalogue();
  return kCatalogue;
}

std::vector<TemplateInfo> TemplateSummaries() {
  std::vector<TemplateInfo> summaries;
  for (const TemplateInfo& info : ListTemplates()) {
    // Names the fields one by one so that the file contents are not copied. A new descriptive
    // field in TemplateInfo has to be added here too, or it stays at its default.
    summaries.push_back(TemplateInfo{.ID = info.ID,
                                     .Name = info.Name,
                                     .Description = info.Description,
                                     .Category = info.Category,
                                     .Icon = info.Icon,
                                     .RecommendedBuildCmd = info.RecommendedBuildCmd});
  }
  return summaries;
}

core::Result<const TemplateInfo*> GetTemplate(std::string_view id) {
  for (const TemplateInfo& info : ListTemplates()) {
    if (info.ID == id) return &info;
  }
  return core::Errorf("{}: {}", ErrTemplateNotFound, id);
}

}  // namespace tavelund::templates
