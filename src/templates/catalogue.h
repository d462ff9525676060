// The fixed catalogue of six project templates, built once on first use and read-only after.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "templates/template_info.h"

namespace tavelund::templates {

// The id ApplyTemplate falls back to for an unknown id.
inline constexpr std::string_view kDefaultTemplateID = "web-static";

// Every template with its files and assets, in catalogue order (web-static, react-vite,
// vanilla-game, go-api, edu-app-standard, edu-lesson). The reference stays valid for the life
// of the process.
const std::vector<TemplateInfo>& ListTemplates();

// The catalogue's six text fields of every template, in catalogue order; Files and Assets are
// left empty, so the JSON form has no "files".
std::vector<TemplateInfo> TemplateSummaries();

// The catalogue entry with exactly this id (valid for the life of the process), or
// "템플릿을 찾을 수 없습니다: <id>" wrapping ErrTemplateNotFound.
core::Result<const TemplateInfo*> GetTemplate(std::string_view id);

}  // namespace tavelund::templates
