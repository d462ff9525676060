// The lesson plan records as the interface sends and receives them. Every field is always
// written, in the order declared here.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"

namespace tavelund::lessonplan {

// One entry of the form catalogue.
struct TemplateInfo {
  std::string ID;
  std::string Title;
  std::string Description;
  std::string Category;
  std::string DefaultRole;
  std::vector<std::string> Fields;  // section names, in form order
};

// What the teacher typed; an empty field takes the sample lesson's value.
struct GenerateRequest {
  std::string TemplateID;
  std::string Subject;
  std::string GradeSemester;
  std::string UnitName;
  std::string Period;
  std::string LessonTopic;
  std::string LessonModel;
  std::string LearningGoal;
  std::string Standard;
  std::string KeyQuestion;
  std::string CustomNotes;  // accepted so the interface may send it; the sample content ignores it
};

// One row of the step table in the exported document.
struct LessonStep {
  std::string Phase;
  // Whole minutes, kept as a number in the JSON; the exported table names the unit in its column
  // head.
  int DurationMinutes = 0;
  // The three activity texts may hold line feeds, one marker-led line each.
  std::string TeacherActivity;
  std::string StudentActivity;
  std::string MaterialsNotes;
};

// One row of the rubric table. SampleRubric fills it by position, and both members are strings, so
// swapping them would still compile and would silently swap the columns.
struct RubricLevel {
  std::string Level;
  std::string Description;
};

// Holds its own copy of the standard, so the evaluation section can be rendered from this record
// alone.
struct EvaluationPlan {
  std::string Standard;
  std::string Method;
  std::vector<RubricLevel> Rubrics;
};

// The whole plan. BuildDraft fills it and an ExportRequest carries it back for export;
// RenderMarkdown reads this record and not the GenerateRequest, so the document shows whatever the
// draft holds at that moment.
struct LessonPlanDraft {
  // Carried along for the caller; it is not printed in the Markdown.
  std::string TemplateID;
  std::string Subject;
  std::string GradeSemester;
  std::string UnitName;
  std::string Period;
  std::string LessonTopic;
  std::string LessonModel;
  std::string LearningGoal;
  std::string Standard;
  std::string KeyQuestion;
  std::string Preparations;
  // The texts already contain the goal, the model and the key question as they stood in
  // BuildDraft, so changing those fields afterwards does not rewrite the steps.
  std::vector<LessonStep> Steps;
  EvaluationPlan Evaluation;
  std::string CreatedAt;  // local "2026-03-02 09:05": minutes, no seconds, no zone
};

// What to export and where. The two naming fields are independent: without a slug, the file name
// still decides the FileName of the result, though nothing is written.
struct ExportRequest {
  std::string ProjectSlug;  // empty: return the text without saving
  std::string FileName;     // empty: derived from the subject and the topic
  LessonPlanDraft Draft;
};

// FileName and Markdown are filled whether or not the save worked. A refused save and a request
// without a slug look alike here, with an empty SavedPath; the reason for a refusal goes to the
// log.
struct ExportResult {
  std::string SavedPath;  // absolute path written, empty when nothing was written
  std::string FileName;
  std::string Markdown;
};

// The std::type_identity argument is an empty tag that selects the overload without building a
// record. An unqualified call finds it because argument-dependent lookup also searches the
// namespace of the template argument.
constexpr auto JsonFields(std::type_identity<TemplateInfo>) {
  using T = TemplateInfo;
  // The strings are the names the interface sees, so a C++ member can be renamed freely while a
  // changed string breaks the exchange. The tuple order is the order of writing.
  return std::tuple{json::Field("id", &T::ID),
                    json::Field("title", &T::Title),
                    json::Field("description", &T::Description),
                    json::Field("category", &T::Category),
                    json::Field("defaultRole", &T::DefaultRole),
                    json::Field("fields", &T::Fields)};
}

// The first ten names are the same as in LessonPlanDraft, so a typed value and its drafted
// counterpart share one key.
constexpr auto JsonFields(std::type_identity<GenerateRequest>) {
  using T = GenerateRequest;
  return std::tuple{json::Field("templateId", &T::TemplateID),
                    json::Field("subject", &T::Subject),
                    json::Field("gradeSemester", &T::GradeSemester),
                    json::Field("unitName", &T::UnitName),
                    json::Field("period", &T::Period),
                    json::Field("lessonTopic", &T::LessonTopic),
                    json::Field("lessonModel", &T::LessonModel),
                    json::Field("learningGoal", &T::LearningGoal),
                    json::Field("standard", &T::Standard),
                    json::Field("keyQuestion", &T::KeyQuestion),
                    json::Field("customNotes", &T::CustomNotes)};
}

// Line feeds in the activity texts stay line feeds in this form; they turn into "<br>" only in the
// Markdown.
constexpr auto JsonFields(std::type_identity<LessonStep>) {
  using T = LessonStep;
  return std::tuple{json::Field("phase", &T::Phase),
                    json::Field("durationMinutes", &T::DurationMinutes),
                    json::Field("teacherActivity", &T::TeacherActivity),
                    json::Field("studentActivity", &T::StudentActivity),
                    json::Field("materialsNotes", &T::MaterialsNotes)};
}

constexpr auto JsonFields(std::type_identity<RubricLevel>) {
  return std::tuple{json::Field("level", &RubricLevel::Level),
                    json::Field("description", &RubricLevel::Description)};
}

// This "standard" sits inside the nested "evaluation" object, so it does not clash with the
// draft's own "standard".
constexpr auto JsonFields(std::type_identity<EvaluationPlan>) {
  using T = EvaluationPlan;
  return std::tuple{json::Field("standard", &T::Standard), json::Field("method", &T::Method),
                    json::Field("rubrics", &T::Rubrics)};
}

// "steps" and "evaluation" hold records that are described by their own overloads above. A member
// added to the draft has to be listed here as well; one left out would still compile but be
// missing from the JSON.
constexpr auto JsonFields(std::type_identity<LessonPlanDraft>) {
  using T = LessonPlanDraft;
  return std::tuple{json::Field("templateId", &T::TemplateID),
                    json::Field("subject", &T::Subject),
                    json::Field("gradeSemester", &T::GradeSemester),
                    json::Field("unitName", &T::UnitName),
                    json::Field("period", &T::Period),
                    json::Field("lessonTopic", &T::LessonTopic),
                    json::Field("lessonModel", &T::LessonModel),
                    json::Field("learningGoal", &T::LearningGoal),
                    json::Field("standard", &T::Standard),
                    json::Field("keyQuestion", &T::KeyQuestion),
                    json::Field("preparations", &T::Preparations),
                    json::Field("steps", &T::Steps),
                    json::Field("evaluation", &T::Evaluation),
                    json::Field("createdAt", &T::CreatedAt)};
}

// The request carries the entire draft and not an id, so exporting needs no state kept from the
// drafting call.
constexpr auto JsonFields(std::type_identity<ExportRequest>) {
  using T = ExportRequest;
  return std::tuple{json::Field("projectSlug", &T::ProjectSlug),
                    json::Field("fileName", &T::FileName), json::Field("draft", &T::Draft)};
}

constexpr auto JsonFields(std::type_identity<ExportResult>) {
  using T = ExportResult;
  return std::tuple{json::Field("savedPath", &T::SavedPath), json::Field("fileName", &T::FileName),
                    json::Field("markdown", &T::Markdown)};
}

}  // namespace tavelund::lessonplan
