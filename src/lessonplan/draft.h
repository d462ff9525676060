// Lesson plan drafts built from a built-in sample lesson (grade 5 Korean, claims and evidence,
// 40 minutes) and the few fields the teacher typed.
#pragma once

#include <string>

#include "core/time.h"
#include "lessonplan/records.h"

namespace tavelund::lessonplan {

// The draft for `request`: each text field trimmed, an empty one replaced by the sample lesson's
// value, the four sample steps with the teacher's model, goal and key question worked in, the
// sample rubric, and `created_at` as the drafting time. The template id is kept unchanged and
// does not change the content. Never fails.
LessonPlanDraft BuildDraft(const GenerateRequest& request, core::SystemTime created_at);

// `time` in local time as "2026-03-02 09:05".
std::string FormatMinuteStamp(core::SystemTime time);

}  // namespace tavelund::lessonplan
