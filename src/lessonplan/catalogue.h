// The fixed catalogue of lesson plan forms the interface offers.
#pragma once

#include <vector>

#include "lessonplan/records.h"

namespace tavelund::lessonplan {

// The three forms, always in the same order: the elementary standard form, the secondary
// inquiry form and the rubric form.
std::vector<TemplateInfo> TemplateCatalogue();

}  // namespace tavelund::lessonplan
