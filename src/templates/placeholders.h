// The two placeholders of starter files: "{{PROJECT_NAME}}" and "{{PROJECT_SLUG}}".
#pragma once

#include <string>
#include <string_view>

namespace tavelund::templates {

// `text` with every "{{PROJECT_NAME}}" replaced by `name`, then every "{{PROJECT_SLUG}}" by
// `slug` (so a name holding the slug placeholder gets the slug too). The values are escaped for
// where the placeholders stand in a file of `path`'s kind, so any name keeps the file valid:
// HTML files get HTML escapes; JSON, JavaScript, TypeScript and Go files (where placeholders
// stand inside double-quoted strings) get JSON string escapes; other files the value as it is.
std::string FillPlaceholders(std::string_view path, std::string_view text, std::string_view name,
                             std::string_view slug);

}  // namespace tavelund::templates
