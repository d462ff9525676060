/*
 * Turns a partly filled request into a complete lesson plan draft by laying the typed values over
 * a built-in sample lesson. BuildDraft settles the text fields first, then hands the half-built
 * draft to the step builder, which quotes the goal, the model and the key question from it, and
 * last copies the settled standard into the evaluation plan. That order matters, because the steps
 * and the evaluation must see values that have already gone through the fallback.
 */
#include "lessonplan/draft.h"

#include <fmt/format.h>

#include <ctime>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "core/strings.h"

namespace tavelund::lessonplan {

namespace {

// The sample lesson's values, used for every field the teacher left blank.
constexpr std::string_view kDefaultSubject = "국어";
constexpr std::string_view kDefaultGradeSemester = "5학년 1학기";
constexpr std::string_view kDefaultUnitName = "4단원. 타당한 근거를 들어 주장해요";
constexpr std::string_view kDefaultPeriod = "3/8차시";
constexpr std::string_view kDefaultLessonTopic =
    "주장과 근거의 연결 관계를 파악하고 논리적으로 글쓰기";
constexpr std::string_view kDefaultLessonModel = "문제 해결 학습 모형";
constexpr std::string_view kDefaultLearningGoal =
    "글을 읽고 글쓴이의 주장과 이를 뒷받침하는 근거의 타당성을 판단할 수 있다.";
constexpr std::string_view kDefaultStandard =
    "[6국01-03] 주장과 근거를 판단하며 듣고, 타당한 근거를 들어 설득하는 글을 쓴다.";
constexpr std::string_view kDefaultKeyQuestion =
    "우리의 주장이 다른 사람을 설득하려면 어떤 근거가 필요할까요?";

// GenerateRequest has no field for the preparations or the evaluation method, so a new draft
// carries both texts as written here, whatever subject was typed.
constexpr std::string_view kPreparations = "교사용 PPT, 학생 활동지, 모둠 활동 패들렛, 자기평가지";
constexpr std::string_view kEvaluationMethod = "자기평가 및 관찰평가";

// Blanks alone count as empty: "  " gives the fallback, while " 수학 " gives "수학". The chosen view
// is copied into a new string, so the draft does not depend on the request staying alive.
std::string OrDefault(std::string_view given, std::string_view fallback) {
  const std::string_view trimmed = core::TrimSpace(given);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

// Lines of one table cell; a cell never ends with a line feed.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string cell;
  for (const std::string& line : lines) {
    // The separator goes in front of a line once the cell holds text, so "a" and "b" give "a\nb"
    // with nothing at the end. An empty first line would leave no trace, so callers start with a
    // line that has text.
    if (!cell.empty()) cell += '\n';
    cell += line;
  }
  return cell;
}

// The markers teachers know from printed plans: "◎" a teacher's activity, "- " a question or
// instruction under it, "▷" a student activity or a material, "※" a caution.
std::vector<LessonStep> SampleSteps(const LessonPlanDraft& draft) {
  // The durations 5, 10, 15 and 10 add up to the 40 minutes of the sample lesson; lengthening one
  // step means shortening another to keep that total.
  return {
      {.Phase = "도입",
       .DurationMinutes = 5,
       .TeacherActivity =
           Lines({"◎ 동기 유발: 일상생활 속 의견 대립 상황 영상 제시",
                  "- 영상 속 두 사람의 대화에서 누구의 주장이 더 설득력 있게 들리나요?",
                  "◎ 학습 문제 확인: 오늘 공부할 문제 함께 읽기",
                  fmt::format("- 「{}」", draft.LearningGoal)}),
       .StudentActivity =
           Lines({"▷ 영상 속 두 사람의 주장과 근거를 비교하며 듣는다.",
                  "▷ 학습 문제를 다 함께 소리 내어 읽는다.",
                  "▷ 지난 시간에 배운 내용을 떠올리고 이번 시간에 할 활동을 살펴본다."}),
       .MaterialsNotes =
           Lines({"▷ 수업 PPT, 짧은 토론 영상",
                  "※ 정답을 강요하지 말고 학생들이 자유롭게 의견을 말하도록 격려한다."})},
      {.Phase = "전개 (1단계)",
       .DurationMinutes = 10,
       .TeacherActivity =
           Lines({fmt::format("◎ [{}: 문제 발견 및 분석]", draft.LessonModel),
                  "- 교과서 예시 글에서 글쓴이의 주장과 근거에 밑줄을 그어 봅시다.",
                  "- 근거가 사실에 바탕을 두고 있는지, 주장에 알맞은지 짝과 이야기해 봅시다."}),
       .StudentActivity = Lines({"▷ 글을 꼼꼼히 읽으며 중심 문장과 뒷받침 문장을 표시한다.",
                                 "▷ 짝과 함께 점검표를 보며 근거가 타당한지 확인한다."}),
       .MaterialsNotes =
           Lines({"▷ 활동지(개요표), 색깔 펜",
                  "※ 근거의 타당성을 판단하는 세 가지 기준(적절성, 신뢰성, 풍부성)을 설명한다."})},
      {.Phase = "전개 (2단계)",
       .DurationMinutes = 15,
       .TeacherActivity =
           Lines({fmt::format("◎ [{}: 해결 방안 탐색 및 적용 활동]", draft.LessonModel),
                  fmt::format("- 핵심 질문: \"{}\"", draft.KeyQuestion),
                  "- 모둠별로 '학교 규칙', '스마트폰 사용'과 같은 주제를 하나 골라 "
                  "주장하는 글의 개요표를 완성해 봅시다.",
                  "- 모둠 사이를 돌아다니며 학생마다 알맞은 피드백을 준다."}),
       .StudentActivity =
           Lines({"▷ 모둠별로 설득력 있는 근거를 두세 가지 모은다.",
                  "▷ 모둠 온라인 게시판이나 활동지에 주장과 근거를 짜임새 있게 정리한다.",
                  "▷ 다른 모둠과 피드백을 주고받는다."}),
       .MaterialsNotes =
           Lines({"▷ 모둠별 태블릿(온라인 게시판) 또는 활동지",
                  "※ 모둠원 모두에게 분명한 역할을 주어 소외되는 학생이 없도록 한다."})},
      {.Phase = "정리",
       .DurationMinutes = 10,
       .TeacherActivity = Lines({"◎ 학습 내용 정리 및 상호 공유",
                                 "- 모둠별로 가장 설득력 있는 근거를 한 문장으로 발표해 봅시다.",
                                 "◎ 차시 예고 및 과제 제시",
                                 "- 다음 시간에는 오늘 만든 개요표로 주장하는 글을 완성합니다."}),
       .StudentActivity =
           Lines({"▷ 모둠 결과물을 나누고 다른 모둠의 근거를 평가한다.",
                  "▷ 한 줄 성찰 일기를 쓴다.", "▷ 오늘 배운 내용을 스스로 점검한다."}),
       .MaterialsNotes =
           Lines({"▷ 자기 평가 체크리스트", "※ 성취기준 도달 여부를 형성평가로 점검한다."})},
  };
}

// Filled by position, the level mark first and its description second, from the highest level to
// the lowest. The wording belongs to the sample topic and stays the same when the teacher types
// another one.
std::vector<RubricLevel> SampleRubric() {
  return {
      {"상",
       "글의 주장과 근거를 정확히 파악하고, 타당성과 신뢰성을 갖춘 풍부한 근거를 들어 논리적으로 "
       "개요표를 작성함."},
      {"중", "주장과 근거의 연결 관계를 이해하고 적절한 근거를 들어 개요표를 작성할 수 있음."},
      {"하", "교사의 안내를 받아 주장과 근거를 구분할 수 있으며 기본 개요를 채울 수 있음."},
  };
}

}  // namespace

std::string FormatMinuteStamp(core::SystemTime time) {
  const std::tm local = core::LocalTime(time);
  // tm_year counts from 1900 and tm_mon from 0, so March 2026 is held as 126 and 2 and comes out
  // as "2026-03". The zero padding turns 9:05 into "09:05".
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min);
}

LessonPlanDraft BuildDraft(const GenerateRequest& request, core::SystemTime created_at) {
  // TemplateID is the one request text taken without trimming or a fallback, so an empty id stays
  // empty. Steps and Evaluation are left empty here because they are built from the settled values
  // below.
  LessonPlanDraft draft{
      .TemplateID = request.TemplateID,
      .Subject = OrDefault(request.Subject, kDefaultSubject),
      .GradeSemester = OrDefault(request.GradeSemester, kDefaultGradeSemester),
      .UnitName = OrDefault(request.UnitName, kDefaultUnitName),
      .Period = OrDefault(request.Period, kDefaultPeriod),
      .LessonTopic = OrDefault(request.LessonTopic, kDefaultLessonTopic),
      .LessonModel = OrDefault(request.LessonModel, kDefaultLessonModel),
      .LearningGoal = OrDefault(request.LearningGoal, kDefaultLearningGoal),
      .Standard = OrDefault(request.Standard, kDefaultStandard),
      .KeyQuestion = OrDefault(request.KeyQuestion, kDefaultKeyQuestion),
      .Preparations = std::string(kPreparations),
      .CreatedAt = FormatMinuteStamp(created_at),
  };
  // Must follow the initializer: with a blank model field the second step then begins "◎ [문제 해결 학습
  // 모형: 문제 발견 및 분석]" instead of showing an empty model.
  draft.Steps = SampleSteps(draft);
  // Takes the standard from the draft, not from the request, so the overview list and the
  // evaluation section of a fresh draft show the same text even when the field was blank.
  draft.Evaluation = {.Standard = draft.Standard,
                      .Method = std::string(kEvaluationMethod),
                      .Rubrics = SampleRubric()};
  return draft;
}

}  // namespace tavelund::lessonplan
