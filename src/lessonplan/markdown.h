// The Markdown form of a lesson plan draft and the file name it is saved under.
#pragma once

#include <string>
#include <string_view>

#include "lessonplan/records.h"

namespace tavelund::lessonplan {

// `requested` trimmed when anything is left, used as it stands (no extension added); otherwise
// "수업지도안_<subject>_<topic>.md" with every blank and "/" of the topic turned into "_".
std::string ExportFileName(std::string_view requested, const LessonPlanDraft& draft);

// The whole document: the heading, the overview list, the step table and the evaluation plan,
// ending with an empty line. Values are written unescaped; only line feeds in the three activity
// columns become "<br>", since a Markdown table row must stay on one line.
std::string RenderMarkdown(const LessonPlanDraft& draft);

}  // namespace tavelund::lessonplan
