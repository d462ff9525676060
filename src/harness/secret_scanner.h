// Finds personal data of students and teachers and credentials in text, line by line, and
// reports each hit with a masked excerpt. Run over whole projects before every deploy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"

namespace tavelund::harness {

struct SecretFinding {
  std::string Category;
  std::int64_t Line = 0;    // from 1
  std::int64_t Column = 0;  // byte offset of the match in its line, from 1
  std::string Masked;       // MaskSecret of the matched text
  std::string RuleName;
  // Where the match lies in the whole scanned text, in bytes: text.substr(Offset, Length). Not
  // written to JSON; it lets callers mask the match in place without matching the rule again.
  std::size_t Offset = 0;
  std::size_t Length = 0;
};

constexpr auto JsonFields(std::type_identity<SecretFinding>) {
  return std::tuple{
      json::Field("category", &SecretFinding::Category), json::Field("line", &SecretFinding::Line),
      json::Field("column", &SecretFinding::Column), json::Field("masked", &SecretFinding::Masked),
      json::Field("ruleName", &SecretFinding::RuleName)};
}

// One scanner rule: its name, category and RE2 pattern, in the order rules are applied.
struct ScanRule {
  std::string name;
  std::string category;
  std::string pattern;
};

// The eight rules (vendor prefixes from settings.h).
const std::vector<ScanRule>& ScanRules();

// Every match of every rule in `text`, ordered by line, then rule, then position; empty when
// nothing is found. Lines end at "\n" (a "\r" stays part of its line). Any bytes are accepted:
// invalid UTF-8 matches nothing and columns stay byte offsets.
std::vector<SecretFinding> ScanContent(std::string_view text);

// Counting code points (an invalid byte counts as one and is shown as U+FFFD): up to four give
// that many "*"; longer texts give the first two, "***", the last two and " (length N)".
std::string MaskSecret(std::string_view secret);

}  // namespace tavelund::harness
