// The cheap first look of the secret scanner: one pass over the text for a handful of trigger
// bytes, each checked against what a rule's match must contain there. A line no trigger flags
// cannot hold a match; flagged lines get the exact rules. This is what lets the scan keep up with
// a whole-project deploy check, where running every rule over every line would not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelund::harness {

// A literal some rule's every match contains (a vendor prefix, "학년").
struct ScanAnchor {
  std::size_t rule;
  std::string literal;
};

class ScanPrefilter {
 public:
  // `anchors` for the literal rules; `ssn_rule` and `phone_rule` are the rules whose matches are
  // digits around a "-" (six digits before, [1-4] and six after; "01x" before, three after).
  ScanPrefilter(std::vector<ScanAnchor> anchors, std::size_t ssn_rule, std::size_t phone_rule);

  // Calls `on_line(line_begin, line_end, rule_bits)` for every line of `text` that may hold a
  // match, in order, with the bit set of the rules to try on it (bit i = rule i).
  void FindCandidateLines(
      std::string_view text,
      const std::function<void(std::size_t, std::size_t, std::uint32_t)>& on_line) const;

 private:
  struct Check {
    std::size_t anchor;  // index into anchors_, or kDashCheck
    std::size_t offset;  // of the trigger byte inside the literal
  };
  static constexpr std::size_t kDashCheck = static_cast<std::size_t>(-1);

  std::uint32_t RulesAt(std::string_view text, std::size_t pos) const;

  std::vector<ScanAnchor> anchors_;
  std::size_t ssn_rule_;
  std::size_t phone_rule_;
  std::vector<unsigned char> trigger_bytes_;
  std::array<std::vector<Check>, 256> checks_;
};

}  // namespace tavelund::harness
