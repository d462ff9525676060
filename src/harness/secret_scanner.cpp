/*
 * Matches a fixed list of RE2 rules against text and turns the hits into masked findings. One
 * Scanner, built on first use, holds the rules, their compiled patterns and a prefilter, all tied
 * together by the rule's position in the list. Scan lets the prefilter pick candidate lines with
 * their rule bits, keeps a running line count, and hands each flagged rule to ScanLine, which
 * collects the matches. Lines come in text order and rules in list order, which gives the findings
 * their order.
 */
#include "harness/secret_scanner.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/settings.h"
#include "harness/scan_prefilter.h"

namespace tavelund::harness {

namespace {

std::vector<ScanRule> BuildRules() {
  // The settings are quoted so that their characters stand for themselves, both in the plain
  // prefixes and inside the bracketed sets of kinds.
  const std::string ai = RE2::QuoteMeta(settings::kAiKeyPrefix);
  const std::string ai_sub = RE2::QuoteMeta(settings::kAiKeySubPrefix);
  const std::string git = RE2::QuoteMeta(settings::kGitTokenPrefix);
  const std::string git_kinds = RE2::QuoteMeta(settings::kGitTokenKinds);
  const std::string cloud = RE2::QuoteMeta(settings::kCloudKeyPrefix);
  const std::string device = RE2::QuoteMeta(settings::kDeviceTokenPrefix);
  const std::string maps = RE2::QuoteMeta(settings::kMapsKeyPrefix);
  const std::string chat = RE2::QuoteMeta(settings::kChatTokenPrefix);
  const std::string chat_kinds = RE2::QuoteMeta(settings::kChatTokenKinds);
  const std::string gitlab = RE2::QuoteMeta(settings::kGitLabTokenPrefix);
  // A rule's position here is its number in the anchors, in the prefilter's bits and in the
  // constructor's 0 and 1, so inserting or moving an entry means renumbering those. Plain grouping
  // is written (?:...), because a capturing group changes which part of the match is reported.
  return {
      {"korean_ssn", "ssn", R"(\b\d{6}\s*-\s*[1-4]\d{6}\b)"},
      {"korean_mobile_phone", "phone", R"(\b01[016789]\s*-\s*\d{3,4}\s*-\s*\d{4}\b)"},
      {"student_pii_grade_class", "student_pii",
       R"(\d{1,2}학년\s*\d{1,2}반\s*\d{1,2}번\s*[가-힣]{2,4})"},
      {"student_pii_id_name", "student_pii", R"(학번\s*[:=]?\s*\d{4,8}\s*[가-힣]{2,4})"},
      {"openai_or_anthropic_api_key", "api_key",
       R"(\b)" + ai + "(?:" + ai_sub + R"()?[a-zA-Z0-9_\-]{20,}\b)"},
      {"github_token", "api_key", R"(\b)" + git + "[" + git_kinds + R"(]_[a-zA-Z0-9]{30,}\b)"},
      {"aws_access_key", "api_key", R"(\b)" + cloud + R"([A-Z0-9]{16}\b)"},
      {"jwt_token", "jwt",
       R"(\beyJ[a-zA-Z0-9_\-]{10,}\.eyJ[a-zA-Z0-9_\-]{10,}\.[a-zA-Z0-9_\-]{10,}\b)"},
      {"device_token", "api_key", R"(\b)" + device + R"([A-Za-z0-9_\-]{8,})"},
      {"url_credentials", "credential", R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s/?#@:]*:([^\s/?#@]+)@)",
       "***"},
      {"command_line_password", "credential",
       R"(--password(?:=|\s+)([^\s]+)|\b(?:mysql|mysqldump|mysqladmin|mariadb|mariadb-dump|sshpass)\b[^\n]*?\s-p([^\s]+))"},
      {"private_key_block", "private_key", R"(-----BEGIN [A-Z0-9 ]*PRIVATE KEY-----)"},
      {"aws_secret_access_key", "api_key",
       R"((?:aws|AWS|Aws)_?(?:secret|SECRET|Secret)_?(?:(?:access|ACCESS|Access)_?)?(?:key|KEY|Key)["']?\s*[:=]\s*["']?([A-Za-z0-9/+]{40})\b)"},
      {"google_api_key", "api_key", R"(\b)" + maps + R"([0-9A-Za-z_\-]{35})"},
      {"slack_token", "api_key", R"(\b)" + chat + "[" + chat_kinds + R"(]-[0-9A-Za-z\-]{10,})"},
      {"gitlab_token", "api_key", R"(\b)" + gitlab + R"([0-9A-Za-z_\-]{20,})"},
  };
}

// A literal that every match of its rule contains; the prefilter's dash check stands for rules
// 0 and 1 in the same way. Rules and anchors change together: the scanner tests and the fuzz
// target compare ScanContent with the plain every-rule-on-every-line scan to catch a mismatch.
std::vector<ScanAnchor> BuildAnchors() {
  // Rule 4 is anchored on its first prefix alone, since the sub-prefix is optional in the pattern.
  std::vector<ScanAnchor> anchors = {
      {2, "학년"}, {3, "학번"}, {4, std::string(settings::kAiKeyPrefix)}};
  // The pattern accepts one character out of the set of kinds, so each kind needs a literal of its
  // own; a single anchor could not cover them.
  for (char kind : settings::kGitTokenKinds) {
    anchors.push_back({5, std::string(settings::kGitTokenPrefix) + kind + "_"});
  }
  anchors.push_back({6, std::string(settings::kCloudKeyPrefix)});
  anchors.push_back({7, "eyJ"});
  anchors.push_back({8, std::string(settings::kDeviceTokenPrefix)});
  anchors.push_back({9, "://"});
  anchors.push_back({10, "--password"});
  // Rule 10 has two alternatives with no literal in common, so the "-p" form is anchored
  // separately. Its pattern wants white space before the dash, hence one anchor each for space,
  // tab, carriage return and form feed; a line feed cannot occur inside a line.
  anchors.push_back({10, " -p"});
  for (std::string_view blank : {"\t", "\r", "\f"}) anchors.push_back({10, std::string(blank) + "-p"});
  anchors.push_back({11, "-----BEGIN "});
  // The three spellings of "secret" the rule accepts.
  for (std::string_view word : {"secret", "SECRET", "Secret"}) anchors.push_back({12, std::string(word)});
  anchors.push_back({13, std::string(settings::kMapsKeyPrefix)});
  for (char kind : settings::kChatTokenKinds) {
    anchors.push_back({14, std::string(settings::kChatTokenPrefix) + kind + "-"});
  }
  anchors.push_back({15, std::string(settings::kGitLabTokenPrefix)});
  return anchors;
}

class Scanner {
 public:
  Scanner() : rules_(BuildRules()), prefilter_(BuildAnchors(), 0, 1) {
    for (const ScanRule& rule : rules_) regexps_.push_back(std::make_unique<RE2>(rule.pattern));
  }

  const std::vector<ScanRule>& rules() const { return rules_; }

  std::vector<SecretFinding> Scan(std::string_view text) const {
    std::vector<SecretFinding> findings;
    std::size_t counted_to = 0;  // text[0:counted_to] holds counted_lines line feeds
    std::int64_t counted_lines = 0;
    prefilter_.FindCandidateLines(
        text, [&](std::size_t begin, std::size_t end, std::uint32_t rule_bits) {
          counted_lines += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                      text.begin() + static_cast<std::ptrdiff_t>(begin), '\n');
          counted_to = begin;
          const std::string_view line = text.substr(begin, end - begin);
          for (std::size_t rule = 0; rule < rules_.size(); ++rule) {
            // A set bit means a match is possible, not certain; ScanLine may add nothing.
            if (rule_bits & (1u << rule)) ScanLine(line, begin, counted_lines + 1, rule, findings);
          }
        });
    return findings;
  }

 private:
  void ScanLine(std::string_view line, std::size_t line_offset, std::int64_t line_number,
                std::size_t rule,
                std::vector<SecretFinding>& findings) const {
    const RE2& re = *regexps_[rule];
    const int groups = re.NumberOfCapturingGroups();
    // Room for the whole match and three groups, so a pattern may have at most three capturing
    // groups. The command line rule has two, the most in the list.
    std::array<re2::StringPiece, 4> match;
    std::size_t at = 0;
    // The whole line is passed with a start position, not a shortened piece, so "\b" at `at` still
    // sees the byte before it.
    while (at <= line.size() &&
           re.Match(line, at, line.size(), RE2::UNANCHORED, match.data(), 1 + groups)) {
      // The secret itself: the first group that took part, else the whole match.
      re2::StringPiece secret = match[0];
      for (int g = 1; g <= groups; ++g) {
        // RE2 leaves a null data pointer for a group that took no part, which tells it apart from
        // one that matched an empty string.
        if (match[static_cast<std::size_t>(g)].data() != nullptr) {
          secret = match[static_cast<std::size_t>(g)];
          break;
        }
      }
      const std::size_t start = static_cast<std::size_t>(secret.data() - line.data());
      const std::string_view text(secret.data(), secret.size());
      findings.push_back(SecretFinding{
          .Category = rules_[rule].category,
          .Line = line_number,
          .Column = static_cast<std::int64_t>(start) + 1,
          .Masked = rules_[rule].fixed_mask.empty() ? MaskSecret(text) : rules_[rule].fixed_mask,
          .RuleName = rules_[rule].name,
          .Offset = line_offset + start,
          .Length = secret.size(),
      });
      const std::size_t match_start = static_cast<std::size_t>(match[0].data() - line.data());
      at = match_start + std::max<std::size_t>(match[0].size(), 1);
    }
  }

  std::vector<ScanRule> rules_;
  // Entry i is compiled from rules_[i]. Pointers are used because an RE2 object cannot be copied
  // or moved.
  std::vector<std::unique_ptr<RE2>> regexps_;
  ScanPrefilter prefilter_;
};

const Scanner& TheScanner() {
  // The function-local static compiles the patterns once, on the first call, and keeps references
  // returned by ScanRules valid while the program runs.
  static const Scanner scanner;
  return scanner;
}

}  // namespace

const std::vector<ScanRule>& ScanRules() { return TheScanner().rules(); }

std::vector<SecretFinding> ScanContent(std::string_view text) { return TheScanner().Scan(text); }

}  // namespace tavelund::harness
