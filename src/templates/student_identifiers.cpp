/*
 * Searches texts for field names that identify students, in two ways over the same compiled
 * patterns. CheckForStudentIdentifiers stops at the first finding and turns it into an error,
 * falling back to FindNameForms for a file without keywords, while FindIdentifierKeywords collects
 * each match with its offset for FindStudentData.
 */
#include "templates/student_identifiers.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/strings.h"
#include "templates/errors.h"
#include "templates/student_data_forms.h"

namespace tavelund::templates {

namespace {

// The order matters: the check reports a match of the first pattern even when one of the second
// stands earlier in the text.
constexpr std::array<std::string_view, 2> kPatterns = {
    R"((?i)\b(student_?id|student_?name|student_?number|hakbun|student_?code)\b)",
    R"((?i)(학번|학생식별자|학생_?식별자|학생[_ ]?이름))",
};

// Compiled once, on the first call, and shared afterwards. RE2 objects cannot be copied, hence the
// pointers.
const std::array<std::unique_ptr<const RE2>, 2>& Patterns() {
  static const std::array<std::unique_ptr<const RE2>, 2> kCompiled = {
      std::make_unique<const RE2>(kPatterns[0]), std::make_unique<const RE2>(kPatterns[1])};
  return kCompiled;
}

}  // namespace

core::Error CheckForStudentIdentifiers(const std::map<std::string, std::string>& files) {
  for (const auto& [path, text] : files) {
    std::string found;
    for (const auto& pattern : Patterns()) {
      re2::StringPiece match;
      if (pattern->Match(text, 0, text.size(), RE2::UNANCHORED, &match, 1)) {
        found.assign(match.data(), match.size());
        break;
      }
    }
    // An empty `found` can stand for "no match" because neither pattern matches an empty string.
    if (found.empty()) {
      const std::vector<StudentDataMatch> forms = FindNameForms(text);
      if (!forms.empty()) found = forms.front().text;
    }
    if (!found.empty()) {
      return core::Errorf("{}: 파일 {} 에서 학생 식별자 키워드 {} 발견됨", ErrStudentIdentifier,
                          path, core::Quote(found));
    }
  }
  return {};
}

std::vector<StudentDataMatch> FindIdentifierKeywords(std::string_view text) {
  std::vector<StudentDataMatch> found;
  const re2::StringPiece input(text.data(), text.size());
  for (const auto& pattern : Patterns()) {
    re2::StringPiece match;
    std::size_t from = 0;
    // Passing the whole text with a start position, not a cut-off tail, lets \b still see the
    // character before `from`.
    while (from < text.size() &&
           pattern->Match(input, from, text.size(), RE2::UNANCHORED, &match, 1)) {
      const auto offset = static_cast<std::size_t>(match.data() - text.data());
      found.push_back({.offset = offset, .text = std::string(match), .form = "keyword"});
      from = offset + std::max<std::size_t>(match.size(), 1);
    }
  }
  // Matches arrive grouped by pattern, so they are sorted to restore text order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return found;
}

}  // namespace tavelund::templates
