#include "templates/student_identifiers.h"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "core/strings.h"
#include "templates/errors.h"

namespace tavelund::templates {

namespace {

constexpr std::array<std::string_view, 2> kPatterns = {
    R"((?i)\b(student_?id|student_?name|student_?number|hakbun|student_?code)\b)",
    R"((?i)(학번|학생식별자|학생_?식별자|학생_?이름))",
};

const std::array<std::unique_ptr<const RE2>, 2>& Patterns() {
  static const std::array<std::unique_ptr<const RE2>, 2> kCompiled = {
      std::make_unique<const RE2>(kPatterns[0]), std::make_unique<const RE2>(kPatterns[1])};
  return kCompiled;
}

}  // namespace

core::Error CheckForStudentIdentifiers(const std::map<std::string, std::string>& files) {
  for (const auto& [path, text] : files) {
    for (const auto& pattern : Patterns()) {
      re2::StringPiece match;
      if (pattern->Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) {
        return core::Errorf("{}: 파일 {} 에서 학생 식별자 키워드 {} 발견됨", ErrStudentIdentifier,
                            path, core::Quote(std::string_view(match.data(), match.size())));
      }
    }
  }
  return {};
}

}  // namespace tavelund::templates
