/*
 * Renders a draft as one Markdown string and picks the file name for it. Three helpers append to
 * the same string in document order, each closing its section with an empty line so that the next
 * heading starts a new block. The draft is only read, and nothing is written to disk.
 */
#include "lessonplan/markdown.h"

#include <fmt/format.h>

#include <iterator>

#include "core/strings.h"

namespace tavelund::lessonplan {

namespace {

// Works byte by byte, which leaves Korean text intact because a line feed byte never occurs inside
// a multi-byte UTF-8 character.
std::string LineFeedsAsBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

void AppendOverview(std::string& md, const LessonPlanDraft& d) {
  // The inserter appends to `md` itself, so `+=` and format_to can be mixed and their output stays
  // in call order.
  auto out = std::back_inserter(md);
  md += "# 교수·학습 과정안 (수업 지도안)\n\n";
  fmt::format_to(out, "- **일시/작성일**: {}\n", d.CreatedAt);
  fmt::format_to(out, "- **대상/학년**: {} | **교과**: {} | **단원**: {}\n", d.GradeSemester,
                 d.Subject, d.UnitName);
  fmt::format_to(out, "- **차시**: {} | **수업 모형**: {}\n", d.Period, d.LessonModel);
  fmt::format_to(out, "- **본시 주제**: {}\n", d.LessonTopic);
  fmt::format_to(out, "- **성취 기준**: {}\n", d.Standard);
  fmt::format_to(out, "- **학습 목표**: {}\n", d.LearningGoal);
  fmt::format_to(out, "- **핵심 발문**: {}\n", d.KeyQuestion);
  fmt::format_to(out, "- **학습 준비물**: {}\n\n", d.Preparations);
}

void AppendSteps(std::string& md, const LessonPlanDraft& d) {
  md += "## 교수·학습 전개 과정\n\n";
  md += "| 단계 | 시간(분) | 교수·학습 활동 (교사 발문) | 학생 활동 | 자료(▷) 및 유의점(※) |\n";
  // The alignment row needs as many cells as the header, five here, or the table is not
  // recognised; a new column must also be added to the row format below.
  md += "| :---: | :---: | :--- | :--- | :--- |\n";
  for (const LessonStep& step : d.Steps) {
    fmt::format_to(std::back_inserter(md), "| {} | {} | {} | {} | {} |\n", step.Phase,
                   step.DurationMinutes, LineFeedsAsBreaks(step.TeacherActivity),
                   LineFeedsAsBreaks(step.StudentActivity), LineFeedsAsBreaks(step.MaterialsNotes));
  }
  md += "\n";
}

void AppendEvaluation(std::string& md, const EvaluationPlan& e) {
  auto out = std::back_inserter(md);
  md += "## 평가 계획\n\n";
  fmt::format_to(out, "- **평가 기준**: {}\n", e.Standard);
  fmt::format_to(out, "- **평가 방법**: {}\n\n", e.Method);
  md += "| 수준 | 성취 기준 도달 정도 |\n";
  md += "| :---: | :--- |\n";
  for (const RubricLevel& level : e.Rubrics) {
    fmt::format_to(out, "| {} | {} |\n", level.Level, level.Description);
  }
  md += "\n";
}

}  // namespace

std::string ExportFileName(std::string_view requested, const LessonPlanDraft& draft) {
  const std::string_view trimmed = core::TrimSpace(requested);
  if (!trimmed.empty()) return std::string(trimmed);
  std::string topic = draft.LessonTopic;
  for (char& c : topic) {
    // "주장 글/근거" becomes "주장_글_근거"; a "/" left in the topic would be taken for a folder separator
    // when the file is saved.
    if (c == ' ' || c == '/') c = '_';
  }
  return fmt::format("수업지도안_{}_{}.md", draft.Subject, topic);
}

std::string RenderMarkdown(const LessonPlanDraft& draft) {
  std::string md;
  AppendOverview(md, draft);
  AppendSteps(md, draft);
  AppendEvaluation(md, draft.Evaluation);
  return md;
}

}  // namespace tavelund::lessonplan
