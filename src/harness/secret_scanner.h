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
// A pattern with a capture group reports only what the first group that took part holds (the
// password of "user:password@host", not the whole address), so masking leaves the rest readable.
struct ScanRule {
  std::string name;
  std::string category;
  std::string pattern;
  std::string fixed_mask = {};  // shown instead of MaskSecret of the match when not empty
};

// The eight rules every scan starts with, then what else the editor recognises as a secret:
// device tokens, passwords in URLs and on command lines, PEM private keys (the BEGIN line; see
// MaskFindings for the block), AWS secret access keys, Google API keys, Slack and GitLab tokens.
// Vendor prefixes come from settings.h.
const std::vector<ScanRule>& ScanRules();

// Every match of every rule in `text`, ordered by line, then rule, then position; empty when
// nothing is found. Lines end at "\n" (a "\r" stays part of its line). Any bytes are accepted:
// invalid UTF-8 matches nothing and columns stay byte offsets.
std::vector<SecretFinding> ScanContent(std::string_view text);

// Counting code points (an invalid byte counts as one and is shown as U+FFFD): up to four give
// that many "*"; longer texts give the first two, "***", the last two and " (length N)".
std::string MaskSecret(std::string_view secret);

}  // namespace tavelund::harness
