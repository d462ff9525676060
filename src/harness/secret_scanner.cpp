#include "harness/secret_scanner.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <map>
#include <memory>

#include "core/settings.h"

namespace tavelund::harness {

namespace {

// Whole-text passes are the cost that matters: one pass of all rules together over blocks of
// about this size, then exact per-line matching only where the block matched.
constexpr std::size_t kBlockSize = 64 * 1024;

std::vector<ScanRule> BuildRules() {
  const std::string ai = RE2::QuoteMeta(settings::kAiKeyPrefix);
  const std::string ai_sub = RE2::QuoteMeta(settings::kAiKeySubPrefix);
  const std::string git = RE2::QuoteMeta(settings::kGitTokenPrefix);
  const std::string git_kinds = RE2::QuoteMeta(settings::kGitTokenKinds);
  const std::string cloud = RE2::QuoteMeta(settings::kCloudKeyPrefix);
  return {
      {"korean_ssn", "ssn", R"(\b\d{6}\s*-\s*[1-4]\d{6}\b)"},
      {"korean_mobile_phone", "phone", R"(\b01[016789]\s*-\s*\d{3,4}\s*-\s*\d{4}\b)"},
      {"student_pii_grade_class", "student_pii", R"(\d{1,2}학년\s*\d{1,2}반\s*\d{1,2}번\s*[가-힣]{2,4})"},
      {"student_pii_id_name", "student_pii", R"(학번\s*[:=]?\s*\d{4,8}\s*[가-힣]{2,4})"},
      {"openai_or_anthropic_api_key", "api_key",
       R"(\b)" + ai + "(?:" + ai_sub + R"()?[a-zA-Z0-9_\-]{20,}\b)"},
      {"github_token", "api_key", R"(\b)" + git + "[" + git_kinds + R"(]_[a-zA-Z0-9]{30,}\b)"},
      {"aws_access_key", "api_key", R"(\b)" + cloud + R"([A-Z0-9]{16}\b)"},
      {"jwt_token", "jwt",
       R"(\beyJ[a-zA-Z0-9_\-]{10,}\.eyJ[a-zA-Z0-9_\-]{10,}\.[a-zA-Z0-9_\-]{10,}\b)"},
  };
}

class Scanner {
 public:
  Scanner() : rules_(BuildRules()), set_(SetOptions(), RE2::UNANCHORED) {
    for (const ScanRule& rule : rules_) {
      regexps_.push_back(std::make_unique<RE2>(rule.pattern, RE2::Quiet));
      set_.Add(rule.pattern, nullptr);
    }
    set_ready_ = set_.Compile();
  }

  const std::vector<ScanRule>& rules() const { return rules_; }

  std::vector<SecretFinding> Scan(std::string_view text) const {
    std::vector<SecretFinding> findings;
    std::size_t counted_to = 0;  // text[0:counted_to] holds counted_lines line feeds
    std::int64_t counted_lines = 0;
    std::vector<int> matched;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t end = BlockEnd(text, pos);
      const std::string_view block = text.substr(pos, end - pos);
      if (RulesMatching(block, matched)) {
        counted_lines += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                    text.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
        counted_to = pos;
        ScanBlock(block, counted_lines + 1, matched, findings);
      }
      pos = end;
    }
    return findings;
  }

 private:
  static RE2::Options SetOptions() {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(64 << 20);
    return options;
  }

  // Blocks end after a line feed, so every line lies inside one block.
  static std::size_t BlockEnd(std::string_view text, std::size_t pos) {
    if (text.size() - pos <= kBlockSize) return text.size();
    const std::size_t last = text.rfind('\n', pos + kBlockSize - 1);
    if (last != std::string_view::npos && last >= pos) return last + 1;
    const std::size_t next = text.find('\n', pos + kBlockSize);
    return next == std::string_view::npos ? text.size() : next + 1;
  }

  // Which rules may match somewhere in `block`; all of them when the combined pass could not
  // decide (it ran out of memory), so nothing is ever missed.
  bool RulesMatching(std::string_view block, std::vector<int>& matched) const {
    matched.clear();
    if (set_ready_) {
      RE2::Set::ErrorInfo info{};
      if (set_.Match(block, &matched, &info)) {
        std::sort(matched.begin(), matched.end());
        return true;
      }
      if (info.kind == RE2::Set::kNoError) return false;
      matched.clear();
    }
    for (int i = 0; i < static_cast<int>(rules_.size()); ++i) matched.push_back(i);
    return true;
  }

  // Finds the lines of `block` that hold matches and scans each of them exactly. A block-wide
  // match may run across a line feed, but every line holding a real match is touched by one.
  void ScanBlock(std::string_view block, std::int64_t first_line, const std::vector<int>& rules,
                 std::vector<SecretFinding>& findings) const {
    std::vector<std::size_t> line_starts = {0};
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (block[i] == '\n') line_starts.push_back(i + 1);
    }
    auto line_of = [&](std::size_t offset) {
      return static_cast<std::size_t>(
          std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin() - 1);
    };
    // line index in block -> bit set of rules to run on it
    std::map<std::size_t, unsigned> touched;
    for (int rule : rules) {
      const RE2& re = *regexps_[rule];
      std::size_t at = 0;
      re2::StringPiece match;
      while (at < block.size() &&
             re.Match(block, at, block.size(), RE2::UNANCHORED, &match, 1)) {
        const std::size_t start = static_cast<std::size_t>(match.data() - block.data());
        const std::size_t stop = start + match.size();
        const std::size_t last_line = line_of(stop > start ? stop - 1 : start);
        for (std::size_t line = line_of(start); line <= last_line; ++line) {
          touched[line] |= 1u << rule;
        }
        at = stop > start ? stop : start + 1;
      }
    }
    for (const auto& [line, rule_bits] : touched) {
      const std::size_t begin = line_starts[line];
      const std::size_t end = line + 1 < line_starts.size() ? line_starts[line + 1] - 1 : block.size();
      const std::string_view text = block.substr(begin, end - begin);
      for (std::size_t rule = 0; rule < rules_.size(); ++rule) {
        if (rule_bits & (1u << rule)) {
          ScanLine(text, first_line + static_cast<std::int64_t>(line), rule, findings);
        }
      }
    }
  }

  void ScanLine(std::string_view line, std::int64_t line_number, std::size_t rule,
                std::vector<SecretFinding>& findings) const {
    const RE2& re = *regexps_[rule];
    std::size_t at = 0;
    re2::StringPiece match;
    while (at <= line.size() && re.Match(line, at, line.size(), RE2::UNANCHORED, &match, 1)) {
      const std::size_t start = static_cast<std::size_t>(match.data() - line.data());
      findings.push_back(SecretFinding{
          .Category = rules_[rule].category,
          .Line = line_number,
          .Column = static_cast<std::int64_t>(start) + 1,
          .Masked = MaskSecret(std::string_view(match.data(), match.size())),
          .RuleName = rules_[rule].name,
      });
      at = start + std::max<std::size_t>(match.size(), 1);
    }
  }

  std::vector<ScanRule> rules_;
  std::vector<std::unique_ptr<RE2>> regexps_;
  RE2::Set set_;
  bool set_ready_ = false;
};

const Scanner& TheScanner() {
  static const Scanner scanner;
  return scanner;
}

}  // namespace

const std::vector<ScanRule>& ScanRules() { return TheScanner().rules(); }

std::vector<SecretFinding> ScanContent(std::string_view text) { return TheScanner().Scan(text); }

}  // namespace tavelund::harness
