// One entry of the teacher's project list.
#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::workspace {

struct Project {
  std::string Name;       // as typed, surrounding white space removed
  std::string Slug;       // unique, lower case; how every other part addresses the project
  std::string Template;   // the template id as given, "blank" when none was
  std::string Path;       // absolute folder of the project
  std::string CreatedAt;  // RFC 3339, local offset, whole seconds
  std::string UpdatedAt;  // same form; changes on rename
};

constexpr auto JsonFields(std::type_identity<Project>) {
  return std::tuple{json::Field("name", &Project::Name),
                    json::Field("slug", &Project::Slug),
                    json::Field("template", &Project::Template),
                    json::Field("path", &Project::Path),
                    json::Field("createdAt", &Project::CreatedAt),
                    json::Field("updatedAt", &Project::UpdatedAt)};
}

}  // namespace tavelund::workspace
