/*
 * Runs the lesson plan module behind a kernel registry, so that most requests and answers cross
 * the JSON boundary as text, the way a caller sees them. The fixture fixes the time zone and the
 * clock and keeps the project registry under the test home, which makes drafts comparable byte for
 * byte. Drafts are either generated by the module or built by hand; exports turn them into
 * Markdown, and the last tests compare the answers with what is on disk.
 */
#include "modules/lessonplan/lessonplan_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "core/files.h"
#include "core/json.h"
#include "kernel/registry.h"
#include "lessonplan/records.h"
#include "support/temp_home.h"

namespace tavelund::modules::lessonplan {
namespace {

namespace fs = std::filesystem;
using tavelund::lessonplan::ExportResult;
using tavelund::lessonplan::LessonPlanDraft;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 2026-03-02 00:05:30 UTC, which is 09:05 in the zone the fixture sets.
const core::SystemTime kDraftTime = std::chrono::system_clock::from_time_t(1772409930);

// Collects the path of every entry below `root`, folders included. Two snapshots show entries that
// were added or removed, but not a file whose contents changed.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    files.insert(entry.path().string());
  return files;
}

// Splits at line feeds and keeps empty pieces: "a\n\nb" gives "a", "" and "b". An empty cell gives
// one empty line, so the result has at least one element and front() and back() are valid.
std::vector<std::string> SplitLines(const std::string& cell) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `end` gets its value in the loop condition, before the body or the step reads it.
  for (std::size_t end; (end = cell.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(cell.substr(start, end - start));
  }
  // The piece after the last line feed has no terminator, so the loop leaves it over; for "a\n" it
  // is an empty string.
  lines.push_back(cell.substr(start));
  return lines;
}

// Changes TZ for the whole process while a test runs, so tests of this fixture must not share a
// process with threads that read local time.
class HwpformTest : public ::testing::Test {
 protected:
  // Keeps the old TZ before overwriting it. POSIX counts the offset westwards, so "KST-9" lies
  // nine hours ahead of UTC and 00:05 UTC reads as 09:05; tzset makes the C library take up the
  // change.
  HwpformTest() {
    // A zone without a database entry, so the test does not depend on the machine's tzdata.
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
    // Register returns an error, so false means the module was accepted. The members are already
    // built when this body runs.
    EXPECT_FALSE(kernel_.Register(module_));
  }
  ~HwpformTest() override {
    // An unset TZ is removed again instead of being set to "", because the C library treats an
    // empty TZ differently from a missing one.
    if (saved_tz_) {
      ::setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Sends the request through the registry under the module's id, so the kernel's dispatch is
  // exercised together with the module.
  core::Partial<std::string> Call(std::string_view operation, std::string_view payload) {
    return kernel_.Invoke(core::Context::Background(), "hwpform", operation, payload);
  }
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns one. After a failure the caller still gets a draft, possibly a default one, and
  // the test goes on.
  LessonPlanDraft Generate(std::string_view payload) {
    auto answer = Call("generateDraft", payload);
    EXPECT_FALSE(answer.error) << answer.error.message();
    LessonPlanDraft draft;
    EXPECT_FALSE(json::ReadStrict(answer.value, draft)) << answer.value;
    return draft;
  }
  // Also demands that the export reports no error, so a test of an export that could not be saved
  // checks for an empty SavedPath instead.
  ExportResult Export(std::string_view payload) {
    auto answer = Call("exportDoc", payload);
    EXPECT_FALSE(answer.error) << answer.error.message();
    ExportResult result;
    EXPECT_FALSE(json::ReadStrict(answer.value, result)) << answer.value;
    return result;
  }
  // Fills the request by position: slug, file name, draft. An empty file name asks the module to
  // derive one.
  ExportResult Export(const LessonPlanDraft& draft, std::string slug, std::string file_name = "") {
    return Export(json::Write(tavelund::lessonplan::ExportRequest{slug, file_name, draft}));
  }
  // The slug given here is the one a later Export must name to save into this project; the display
  // name is the same for each project.
  workspace::Project CreateProject(std::string slug) {
    auto project = projects_->CreateProject("국어 수업", slug, "");
    EXPECT_TRUE(project) << project.error().message();
    return *project;
  }

  // Must stay declared before module_: members are initialised in declaration order, and module_
  // copies this pointer.
  std::shared_ptr<workspace::ProjectRegistry> projects_ = std::make_shared<workspace::ProjectRegistry>(
      test_support::TestHome() / "TavelundEditor" / "projects.json",
      test_support::TestHome() / "TavelundProjects",
      [](const std::string&, const std::string&, const std::string&, const std::string&) {
        // An empty Error means success, so this callback refuses nothing.
        return core::Error();
      });
  // The fixed clock makes createdAt the same in each draft, which the whole-text comparisons below
  // rely on.
  std::shared_ptr<Module> module_ = std::make_shared<Module>(projects_, [] { return kDraftTime; });
  kernel::ModuleRegistry kernel_;
  // Empty when TZ was not set before the test; the destructor tells the two cases apart by it.
  std::optional<std::string> saved_tz_;
};

TEST_F(HwpformTest, ManifestRegistersAndDeclaresItsCapabilities) {
  EXPECT_EQ(
      json::Write(module_->Manifest()),
      R"({"id":"hwpform","displayName":"HWP 양식 AI 채우기 \u0026 수업 지도안 저작","category":"ai",)"
      R"("description":"HWP/HWPX 양식 구조를 파싱하고 AI 에이전트를 통해 교육과정 성취기준에 맞춘 )"
      R"(수업 지도안 및 루브릭을 자동 완성합니다.",)"
      R"("capabilities":["hwpform:template","hwpform:generate","hwpform:export"],)"
      R"("operations":["getTemplates","generateDraft","exportDoc"],"minLauncherVersion":"0.1.0",)"
      R"("states":["ready"],"icon":"fi fi-rr-document-signed","order":3})");
  // The refused cases differ by letter case, a leading space or a missing suffix, so a comparison
  // that trims, folds case or matches prefixes would fail.
  const std::pair<std::string_view, bool> cases[] = {{"hwpform:template", true},
                                                     {"hwpform:generate", true},
                                                     {"hwpform:export", true},
                                                     {"hwpform:Export", false},
                                                     {" hwpform:export", false},
                                                     {"hwpform:", false},
                                                     {"", false},
                                                     {"workspace:deploy", false}};
  for (auto [capability, want] : cases) {
    EXPECT_EQ(module_->CheckCapability(capability), want) << capability;
  }
  EXPECT_FALSE(module_->Init(core::Context::Background()));
}

TEST_F(HwpformTest, GetTemplatesListsTheThreeFormsAndIgnoresThePayload) {
  auto answer = Call("getTemplates", "not even json");
  ASSERT_FALSE(answer.error) << answer.error.message();
  std::vector<tavelund::lessonplan::TemplateInfo> forms;
  ASSERT_FALSE(json::ReadStrict(answer.value, forms));
  std::vector<std::string> ids;
  for (const auto& form : forms) ids.push_back(form.ID);
  EXPECT_THAT(ids, ElementsAre("elem-lesson-standard", "sec-lesson-inquiry", "rubric-evaluation"));
  // The raw string needs its own delimiter, because the title ends in a parenthesis followed by a
  // quote, which would close a plain raw string.
  EXPECT_THAT(
      answer.value,
      StartsWith(
          R"json([{"id":"elem-lesson-standard","title":"초등 교수·학습 과정안 (표준 서식)",)json"
          R"("description":"단원 개요, 학습 목표, )"));
  EXPECT_THAT(forms[2].Fields,
              ElementsAre("성취수준", "평가영역", "평가기준(상/중/하)", "유의사항"));
  EXPECT_EQ(forms[1].DefaultRole, "교과 전담교사");
}

// Looks at the raw text first, which pins key names and their order, and then at the parsed draft,
// where those would no longer show.
TEST_F(HwpformTest, EmptyObjectGivesTheWholeSampleDraft) {
  auto answer = Call("generateDraft", "{}");
  ASSERT_FALSE(answer.error);
  EXPECT_THAT(answer.value,
              StartsWith(R"({"templateId":"","subject":"국어","gradeSemester":"5학년 1학기",)"
                         R"("unitName":"4단원. 타당한 근거를 들어 주장해요","period":"3/8차시",)"));
  EXPECT_THAT(answer.value,
              HasSubstr(R"("preparations":"교사용 PPT, 학생 활동지, 모둠 활동 패들렛, 자기평가지",)"
                        R"("steps":[{"phase":"도입","durationMinutes":5,"teacherActivity":)"));
  EXPECT_THAT(answer.value, HasSubstr(R"(},"createdAt":"2026-03-02 09:05"})"));

  const LessonPlanDraft draft = Generate("{}");
  EXPECT_EQ(draft.LessonModel, "문제 해결 학습 모형");
  EXPECT_EQ(draft.KeyQuestion, "우리의 주장이 다른 사람을 설득하려면 어떤 근거가 필요할까요?");
  std::vector<std::pair<std::string, int>> steps;
  for (const auto& step : draft.Steps) steps.emplace_back(step.Phase, step.DurationMinutes);
  // The four phases add up to 5 + 10 + 15 + 10 = 40 minutes.
  EXPECT_THAT(steps, ElementsAre(std::pair{"도입", 5}, std::pair{"전개 (1단계)", 10},
                                 std::pair{"전개 (2단계)", 15}, std::pair{"정리", 10}));
  EXPECT_EQ(draft.Evaluation.Standard,
            "[6국01-03] 주장과 근거를 판단하며 듣고, 타당한 근거를 들어 "
            "설득하는 글을 쓴다.");
  // The evaluation repeats the draft's own standard, so the two must stay equal.
  EXPECT_EQ(draft.Evaluation.Standard, draft.Standard);
  EXPECT_EQ(draft.Evaluation.Method, "자기평가 및 관찰평가");
  std::vector<std::string> levels;
  for (const auto& rubric : draft.Evaluation.Rubrics) levels.push_back(rubric.Level);
  EXPECT_THAT(levels, ElementsAre("상", "중", "하"));
  EXPECT_EQ(draft.Evaluation.Rubrics[1].Description,
            "주장과 근거의 연결 관계를 이해하고 적절한 근거를 들어 개요표를 "
            "작성할 수 있음.");
}

TEST_F(HwpformTest, EveryCellLineStartsWithItsColumnsMarker) {
  // The loop binds to a member of the returned draft, which keeps that temporary draft alive until
  // the loop ends.
  for (const auto& step : Generate("{}").Steps) {
    for (const std::string& line : SplitLines(step.TeacherActivity)) {
      EXPECT_TRUE(line.starts_with("◎ ") || line.starts_with("- ")) << step.Phase << ": " << line;
    }
    for (const std::string& line : SplitLines(step.StudentActivity)) {
      EXPECT_TRUE(line.starts_with("▷ ")) << step.Phase << ": " << line;
    }
    const auto notes = SplitLines(step.MaterialsNotes);
    // Stops the test when the count is wrong, since notes[1] below would otherwise read past the
    // end.
    ASSERT_EQ(notes.size(), 2u) << step.Phase;
    EXPECT_THAT(notes[0], StartsWith("▷ "));
    EXPECT_THAT(notes[1], StartsWith("※ "));
  }
  const auto steps = Generate("{}").Steps;
  // The loop above accepts any number of well-marked lines; these counts catch a line that was
  // dropped or merged with its neighbour.
  EXPECT_EQ(SplitLines(steps[0].TeacherActivity).size(), 4u);
  EXPECT_EQ(SplitLines(steps[0].StudentActivity).size(), 3u);
  EXPECT_EQ(SplitLines(steps[1].TeacherActivity).size(), 3u);
  EXPECT_EQ(SplitLines(steps[1].StudentActivity).size(), 2u);
  EXPECT_EQ(SplitLines(steps[2].TeacherActivity).size(), 4u);
  EXPECT_EQ(steps[3].MaterialsNotes,
            "▷ 자기 평가 체크리스트\n※ 성취기준 도달 여부를 형성평가로 점검한다.");
  EXPECT_THAT(steps[1].MaterialsNotes, HasSubstr("(적절성, 신뢰성, 풍부성)"));
}

// Covers three treatments in one request: templateId keeps its spaces, a field of blanks only ("\t
// \n" or three spaces) falls back to the sample, and other values lose their outer blanks. The
// unknown nested key must not make the request fail.
TEST_F(HwpformTest, BlankFieldsTakeDefaultsAndGivenValuesAreTrimmedIntoTheSteps) {
  const LessonPlanDraft draft = Generate(R"({
    "templateId": " rubric-evaluation ", "subject": " 과학 ", "gradeSemester": "\t \n",
    "unitName": "2. 물질의 상태", "period": "   ", "lessonTopic": " 고체와 액체 ",
    "lessonModel": " 탐구 학습 모형\t", "learningGoal": " 고체와 액체를 구분할 수 있다. ",
    "standard": " [4과05-01] 성취기준 ", "keyQuestion": " 물은 왜 흐를까요? ",
    "customNotes": "쓰이지 않음", "someFutureKey": {"nested": [1, 2]}})");
  EXPECT_EQ(draft.TemplateID, " rubric-evaluation ") << "taken unchanged";
  EXPECT_EQ(draft.Subject, "과학");
  EXPECT_EQ(draft.GradeSemester, "5학년 1학기");
  EXPECT_EQ(draft.UnitName, "2. 물질의 상태");
  EXPECT_EQ(draft.Period, "3/8차시");
  EXPECT_EQ(draft.LessonTopic, "고체와 액체");
  EXPECT_EQ(draft.LessonModel, "탐구 학습 모형");
  EXPECT_EQ(draft.Standard, "[4과05-01] 성취기준");
  EXPECT_EQ(draft.Evaluation.Standard, "[4과05-01] 성취기준");

  // The goal is inserted into a sentence of the first step, so its outer spaces would show inside
  // the brackets if it were not trimmed first.
  EXPECT_EQ(SplitLines(draft.Steps[0].TeacherActivity).back(),
            "- 「고체와 액체를 구분할 수 있다.」");
  // The lesson model given in the request also heads the second and third steps, in place of the
  // sample's model.
  EXPECT_EQ(SplitLines(draft.Steps[1].TeacherActivity).front(),
            "◎ [탐구 학습 모형: 문제 발견 및 분석]");
  const auto develop = SplitLines(draft.Steps[2].TeacherActivity);
  EXPECT_EQ(develop[0], "◎ [탐구 학습 모형: 해결 방안 탐색 및 적용 활동]");
  EXPECT_EQ(develop[1], "- 핵심 질문: \"물은 왜 흐를까요?\"");
  EXPECT_THAT(json::Write(draft), ::testing::Not(HasSubstr("쓰이지 않음")));
}

// Blanks the one field that may differ before comparing. The last check sets a draft that was read
// and written again against the module's raw answer, so it also shows that the round trip keeps
// the bytes.
TEST_F(HwpformTest, TemplateIdDoesNotChangeTheContent) {
  LessonPlanDraft rubric = Generate(R"({"templateId":"rubric-evaluation"})");
  LessonPlanDraft standard = Generate(R"({"templateId":"elem-lesson-standard"})");
  EXPECT_EQ(rubric.TemplateID, "rubric-evaluation");
  rubric.TemplateID = standard.TemplateID = "";
  EXPECT_EQ(json::Write(rubric), json::Write(standard));
  EXPECT_EQ(json::Write(standard), Call("generateDraft", "{}").value);
}

// Covers blank text, text that is no JSON, cut-off JSON, a wrong top-level type and a wrong field
// type. The last case hides a string where a number belongs inside a step of the draft, so nested
// fields count too.
TEST_F(HwpformTest, BadPayloadsGiveTheOperationsParsingMessage) {
  struct Case {
    std::string_view operation;
    std::string_view payload;
    std::string_view want;
  };
  const Case cases[] = {
      {"generateDraft", "", "요청 파라미터 파싱 실패: "},
      {"generateDraft", "  \n", "요청 파라미터 파싱 실패: "},
      {"generateDraft", "subject=국어", "요청 파라미터 파싱 실패: "},
      {"generateDraft", R"({"subject":)", "요청 파라미터 파싱 실패: "},
      {"generateDraft", R"({"subject":5})", "요청 파라미터 파싱 실패: "},
      {"generateDraft", "[]", "요청 파라미터 파싱 실패: "},
      {"exportDoc", "", "내보내기 요청 파싱 실패: "},
      {"exportDoc", "{", "내보내기 요청 파싱 실패: "},
      {"exportDoc", R"({"draft":{"steps":[{"durationMinutes":"5"}]}})",
       "내보내기 요청 파싱 실패: "},
  };
  for (const Case& c : cases) {
    auto answer = Call(c.operation, c.payload);
    EXPECT_THAT(answer.error.message(), StartsWith(c.want)) << c.operation << " " << c.payload;
    // The prefix alone is not enough: the message must be longer than it, so the parser's reason
    // has to come along.
    EXPECT_GT(answer.error.message().size(), c.want.size()) << "the reason follows";
    EXPECT_EQ(answer.value, "");
  }
}

TEST_F(HwpformTest, UnknownOperationReachingTheModuleIsNamed) {
  // Calls the module itself instead of going through Call, so the text checked is the module's own
  // and does not depend on how the registry treats an undeclared name.
  auto answer = module_->Invoke(core::Context::Background(), "deleteDraft", "{}");
  EXPECT_EQ(answer.error.message(), "알 수 없는 hwpform 동작: deleteDraft");
  EXPECT_EQ(answer.value, "");
}

// A draft with awkward characters on purpose: pipes in a phase and a rubric, line feeds in cells,
// a slash and spaces in the topic. Its evaluation standard differs from the lesson's standard, so
// the export shows which of them goes where.
LessonPlanDraft SmallDraft() {
  return {.Subject = "국어",
          .GradeSemester = "5학년 1학기",
          .UnitName = "4단원",
          .Period = "3/8차시",
          .LessonTopic = "주장과 근거 / 글쓰기",
          .LessonModel = "문제 해결 학습 모형",
          .LearningGoal = "목표",
          .Standard = "[6국01-03] 기준",
          .KeyQuestion = "질문?",
          .Preparations = "활동지",
          .Steps = {{.Phase = "도입 | 동기",
                     .DurationMinutes = 5,
                     .TeacherActivity = "◎ 하나\n- 둘\n- 셋",
                     .StudentActivity = "▷ 학생",
                     .MaterialsNotes = "▷ 자료\n※ 유의"}},
          .Evaluation = {.Standard = "평가 기준",
                         .Method = "관찰평가",
                         .Rubrics = {{"상", "잘함\n매우"}, {"하", "a | b"}}},
          .CreatedAt = "2026-03-02 09:05"};
}

// Pins the whole text. Line feeds inside a step's cells become <br>, while the rubric's line feed
// and the pipes go out as they are.
TEST_F(HwpformTest, ExportWritesTheMarkdownPiecesInOrder) {
  const ExportResult result = Export(SmallDraft(), "");
  EXPECT_EQ(result.SavedPath, "");
  // In the topic each space and each slash becomes one underscore, so the three characters " / "
  // turn into "___".
  EXPECT_EQ(result.FileName, "수업지도안_국어_주장과_근거___글쓰기.md");
  EXPECT_EQ(result.Markdown,
            "# 교수·학습 과정안 (수업 지도안)\n\n"
            "- **일시/작성일**: 2026-03-02 09:05\n"
            "- **대상/학년**: 5학년 1학기 | **교과**: 국어 | **단원**: 4단원\n"
            "- **차시**: 3/8차시 | **수업 모형**: 문제 해결 학습 모형\n"
            "- **본시 주제**: 주장과 근거 / 글쓰기\n"
            "- **성취 기준**: [6국01-03] 기준\n"
            "- **학습 목표**: 목표\n"
            "- **핵심 발문**: 질문?\n"
            "- **학습 준비물**: 활동지\n\n"
            "## 교수·학습 전개 과정\n\n"
            "| 단계 | 시간(분) | 교수·학습 활동 (교사 발문) | 학생 활동 | "
            "자료(▷) 및 유의점(※) |\n"
            "| :---: | :---: | :--- | :--- | :--- |\n"
            "| 도입 | 동기 | 5 | ◎ 하나<br>- 둘<br>- 셋 | ▷ 학생 | ▷ 자료<br>※ "
            "유의 |\n"
            "\n"
            "## 평가 계획\n\n"
            "- **평가 기준**: 평가 기준\n"
            "- **평가 방법**: 관찰평가\n\n"
            "| 수준 | 성취 기준 도달 정도 |\n"
            "| :---: | :--- |\n"
            "| 상 | 잘함\n매우 |\n"
            "| 하 | a | b |\n"
            "\n");

  // Without steps the table keeps its heading rows, and the evaluation section follows after one
  // blank line.
  LessonPlanDraft no_steps = SmallDraft();
  no_steps.Steps.clear();
  EXPECT_THAT(Export(no_steps, "").Markdown,
              HasSubstr("| :---: | :---: | :--- | :--- | :--- |\n\n## 평가 계획\n\n"));
}

TEST_F(HwpformTest, FileNameIsTheTrimmedRequestOrDerivedFromSubjectAndTopic) {
  struct Case {
    std::string subject;
    std::string topic;
    std::string file_name;
    std::string want;
  };
  // Only the topic is rewritten, and only its spaces and slashes: the space in "사회 탐구" and the tab
  // in "a/b\tc" stay. A name of blanks counts as none; a given name loses its outer blanks and
  // gets no ".md" added.
  const Case cases[] = {
      {"국어", "주장과 근거 / 글쓰기", "", "수업지도안_국어_주장과_근거___글쓰기.md"},
      {"국어", "주장과 근거 / 글쓰기", " \t ", "수업지도안_국어_주장과_근거___글쓰기.md"},
      {"사회 탐구", "a/b\tc", "", "수업지도안_사회 탐구_a_b\tc.md"},
      {"국어", "주제", "  내 지도안.txt\n", "내 지도안.txt"},
      {"국어", "주제", "지도안", "지도안"},
  };
  for (const Case& c : cases) {
    LessonPlanDraft draft = SmallDraft();
    draft.Subject = c.subject;
    draft.LessonTopic = c.topic;
    EXPECT_EQ(Export(draft, "", c.file_name).FileName, c.want) << c.file_name;
  }
}

TEST_F(HwpformTest, ExportSavesIntoTheProjectAndReplacesTheFile) {
  const workspace::Project project = CreateProject("lesson");
  // The nested export below needs this folder, since an export creates none.
  ASSERT_TRUE(core::MakeDirs(fs::path(project.Path) / "plans").ok());

  // The slash in the topic must end up as an underscore in the file name; left as it is, it would
  // point into a folder that does not exist.
  const LessonPlanDraft draft = Generate(R"({"lessonTopic":"주장과 근거 / 글쓰기"})");
  const ExportResult first = Export(draft, "lesson");
  EXPECT_EQ(first.SavedPath, project.Path + "/수업지도안_국어_주장과_근거___글쓰기.md");
  // The fallback text can never equal the Markdown, so a file that cannot be read fails the
  // comparison.
  EXPECT_EQ(core::ReadWholeFile(first.SavedPath).value_or("<missing>"), first.Markdown);
  struct stat info {};
  ASSERT_EQ(::stat(first.SavedPath.c_str(), &info), 0);
  // Masks off the file type bits: the owner may read and write, everyone else may only read.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  LessonPlanDraft edited = draft;
  edited.KeyQuestion = "고친 질문";
  const ExportResult second = Export(edited, "lesson");
  EXPECT_EQ(second.SavedPath, first.SavedPath);
  // The path alone would not show that the second export replaced the contents, so the file is
  // read again.
  EXPECT_THAT(core::ReadWholeFile(second.SavedPath).value_or(""),
              HasSubstr("**핵심 발문**: 고친 질문\n"));

  const ExportResult nested = Export(draft, "lesson", "plans/3차시.md");
  EXPECT_EQ(nested.SavedPath, project.Path + "/plans/3차시.md");
  EXPECT_EQ(core::ReadWholeFile(nested.SavedPath).value_or(""), nested.Markdown);
}

TEST_F(HwpformTest, ExportThatCannotSaveReturnsTheTextAndWritesNothingAnywhere) {
  const workspace::Project project = CreateProject("lesson");
  const std::string outside = (test_support::TestHome() / "outside.md").string();
  // Taken after the project was created, so that the registry's own files and the project folder
  // are part of the baseline.
  const std::set<std::string> before = FilesUnder(test_support::TestHome());
  struct Case {
    std::string slug;
    std::string file_name;
  };
  // The last name carries its length, 4 + 1 + 3 = 8 bytes, because a plain literal would end at
  // the NUL and ask for "plan", a different name.
  const Case cases[] = {
      {"", ""},                         // no project named
      {"nosuchproject", ""},            // unknown project
      {"lesson", "missing/plan.md"},    // folders are never created
      {"lesson", "../escape.md"},       // climbs out of the project
      {"lesson", "a/../../escape.md"},  // climbs out after a detour
      {"lesson", outside},              // absolute, outside the project
      {"lesson", "."},                  // the project folder itself
      {"lesson", "~/plan.md"},
      {"lesson", std::string("plan\0.md", 8)},
  };
  for (const Case& c : cases) {
    const ExportResult result = Export(SmallDraft(), c.slug, c.file_name);
    EXPECT_EQ(result.SavedPath, "") << c.slug << " " << c.file_name;
    EXPECT_THAT(result.Markdown, StartsWith("# 교수·학습 과정안 (수업 지도안)\n"));
  }
  EXPECT_EQ(FilesUnder(test_support::TestHome()), before);

  kernel::ModuleRegistry without_projects;
  // Uses a registry of its own, because the fixture's already holds a module with this id. The
  // request's draft has no topic, so the derived file name ends in an underscore before ".md".
  ASSERT_FALSE(without_projects.Register(std::make_shared<Module>(nullptr)));
  auto answer = without_projects.Invoke(core::Context::Background(), "hwpform", "exportDoc",
                                        R"({"projectSlug":"lesson","draft":{"subject":"국어"}})");
  ASSERT_FALSE(answer.error);
  EXPECT_THAT(answer.value,
              StartsWith(R"({"savedPath":"","fileName":"수업지도안_국어_.md","markdown":"# )"));
  EXPECT_EQ(FilesUnder(test_support::TestHome()), before);
}

}  // namespace
}  // namespace tavelund::modules::lessonplan
