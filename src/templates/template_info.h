// One entry of the project template catalogue.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/json.h"

namespace tavelund::templates {

struct TemplateInfo {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Category;             // "web", "game", "api" or "edu"
  std::string Icon;                 // "fi fi-rr-<icon>"
  std::string RecommendedBuildCmd;
  std::map<std::string, std::string> Files;   // relative "/" path -> starter text
  std::map<std::string, std::string> Assets;  // relative "/" path -> bytes; never serialised
  // Set only in the interface's listing: what this machine lacks to build the template (Korean).
  std::string Notice;
};

constexpr auto JsonFields(std::type_identity<TemplateInfo>) {
  return std::tuple{json::Field("id", &TemplateInfo::ID),
                    json::Field("name", &TemplateInfo::Name),
                    json::Field("description", &TemplateInfo::Description),
                    json::Field("category", &TemplateInfo::Category),
                    json::Field("icon", &TemplateInfo::Icon),
                    json::Field("recommendedBuildCmd", &TemplateInfo::RecommendedBuildCmd),
                    json::OmitEmpty("files", &TemplateInfo::Files),
                    json::OmitEmpty("notice", &TemplateInfo::Notice)};
}

}  // namespace tavelund::templates
