#include "harness/secret_scanner.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavelund::harness {
namespace {

// Findings as "line:column:rule:masked", easy to read in a failure.
std::vector<std::string> Summarise(const std::vector<SecretFinding>& findings) {
  std::vector<std::string> out;
  for (const SecretFinding& f : findings) {
    out.push_back(std::to_string(f.Line) + ":" + std::to_string(f.Column) + ":" + f.RuleName + ":" +
                  f.Masked);
  }
  return out;
}

// As Summarise, with each finding's byte span in the whole text.
std::vector<std::string> SummariseWithSpans(const std::vector<SecretFinding>& findings) {
  std::vector<std::string> out = Summarise(findings);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    out[i] += "@" + std::to_string(findings[i].Offset) + "+" + std::to_string(findings[i].Length);
  }
  return out;
}

// The plain statement of the scan: every line, every rule, every match.
std::vector<SecretFinding> NaiveScan(std::string_view text) {
  std::vector<std::unique_ptr<RE2>> regexps;
  for (const ScanRule& rule : ScanRules()) regexps.push_back(std::make_unique<RE2>(rule.pattern));
  std::vector<SecretFinding> out;
  std::int64_t line_number = 0;
  std::size_t begin = 0;
  while (true) {
    const std::size_t nl = text.find('\n', begin);
    const std::string_view line =
        text.substr(begin, nl == std::string_view::npos ? std::string_view::npos : nl - begin);
    ++line_number;
    for (std::size_t r = 0; r < regexps.size(); ++r) {
      const ScanRule& rule = ScanRules()[r];
      const RE2& re = *regexps[r];
      re2::StringPiece input(line.data(), line.size());
      re2::StringPiece match;
      std::size_t at = 0;
      while (at <= line.size() && re.Match(input, at, line.size(), RE2::UNANCHORED, &match, 1)) {
        const std::size_t start = static_cast<std::size_t>(match.data() - line.data());
        out.push_back({rule.category, line_number, static_cast<std::int64_t>(start) + 1,
                       MaskSecret(std::string_view(match.data(), match.size())), rule.name,
                       begin + start, match.size()});
        at = start + match.size();
      }
    }
    if (nl == std::string_view::npos) break;
    begin = nl + 1;
  }
  return out;
}

TEST(ScanContentTest, RulesColumnsAndOrder) {
  const std::string text =
      "const ssn = '900101 - 1234567';\n"
      "홍길동900101-2234567 전화 010-1234-5678\r\n"
      "번호 9010-1234-5678 와 01012345678 은 아님\n"
      "3학년 2반 15번 김철수, 학번: 20230101 이영희\n"
      "key=sk-ant-api03-abcdefghijklmnopqrstuv and sk-short\n"
      "ghp_0123456789abcdefghijABCDEFGHIJ0123 AKIAIOSFODNN7EXAMPLE xAKIAIOSFODNN7EXAMPLE\n"
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkw.SflKxwRJSMeKKF2QT4fwpM\n"
      "010-1111-2222 900101-1234567 010-3333-4444\n";
  EXPECT_EQ(Summarise(ScanContent(text)), (std::vector<std::string>{
                                              "1:14:korean_ssn:90***67 (length 16)",
                                              "2:10:korean_ssn:90***67 (length 14)",
                                              "2:32:korean_mobile_phone:01***78 (length 13)",
                                              "4:1:student_pii_grade_class:3학***철수 (length 14)",
                                              "4:31:student_pii_id_name:학번***영희 (length 16)",
                                              "5:5:openai_or_anthropic_api_key:sk***uv (length 35)",
                                              "6:1:github_token:gh***23 (length 38)",
                                              "6:40:aws_access_key:AK***LE (length 20)",
                                              "7:1:jwt_token:ey***pM (length 68)",
                                              "8:15:korean_ssn:90***67 (length 14)",
                                              "8:1:korean_mobile_phone:01***22 (length 13)",
                                              "8:30:korean_mobile_phone:01***44 (length 13)",
                                          }));
  const std::vector<SecretFinding> findings = ScanContent(text);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(json::Write(findings.front()),
            R"x({"category":"ssn","line":1,"column":14,"masked":"90***67 (length 16)",)x"
            R"x("ruleName":"korean_ssn"})x");
}

TEST(ScanContentTest, NothingFoundAndOddInput) {
  EXPECT_TRUE(ScanContent("").empty());
  EXPECT_TRUE(ScanContent("\n\n\r\n").empty());
  EXPECT_TRUE(ScanContent(std::string("\0\xff\xfe 010-\xff"
                                      "1234-5678",
                                      20))
                  .empty());
  // Invalid bytes break no boundary and shift no column.
  EXPECT_EQ(Summarise(ScanContent("\xff\xfe\xea\xb0"
                                  "010-1234-5678")),
            (std::vector<std::string>{"1:5:korean_mobile_phone:01***78 (length 13)"}));
}

TEST(ScanContentTest, AgreesWithPlainPerLineScanAcrossBlocks) {
  // Pieces that match, nearly match, or join across a line feed into a block-wide match.
  const std::vector<std::string> pieces = {
      "function f(a, b) { return a - b; }",
      "안녕하세요 학생 여러분",
      "900101",
      " - ",
      "1234567",
      "\n",
      "\r\n",
      "010-1234-5678",
      "01012345678",
      "-",
      " ",
      "x",
      "ghp_0123456789abcdefghijABCDEFGHIJ0123",
      "AKIAIOSFODNN7EXAMPLE",
      "sk-abcdefghijklmnopqrstuvwxyz",
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkw.SflKxwRJSMe",
      "2학년 3반 7번 박민수",
      "학번=12345678김하늘",
      "\xff",
      "\xea\xb0",
      // Fragments that assemble into matches (and near misses) only by chance.
      "\t",
      "\f",
      "01",
      "0",
      "7",
      "123",
      "sk-",
      "gh",
      "p_",
      "_",
      "AK",
      "IA",
      "ey",
      "J",
      "학",
      "년",
      "번",
      "반",
      "abcdefghij0123456789",
  };
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    const std::size_t size = round < 3 ? 3000 : 300000;  // the larger ones span many blocks
    while (text.size() < size) text += pieces[rng() % pieces.size()];
    SCOPED_TRACE(round);
    const std::vector<SecretFinding> expected = NaiveScan(text);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(SummariseWithSpans(ScanContent(text)), SummariseWithSpans(expected));
  }
  // One line far longer than a block.
  std::string long_line(200000, 'a');
  long_line += " 010-1234-5678 ";
  long_line += std::string(100000, '-');
  long_line += "AKIAIOSFODNN7EXAMPLE";
  EXPECT_EQ(SummariseWithSpans(ScanContent(long_line)), SummariseWithSpans(NaiveScan(long_line)));
  EXPECT_EQ(ScanContent(long_line).size(), 2u);
}

TEST(MaskSecretTest, CountsCodePoints) {
  struct Case {
    std::string secret;
    std::string masked;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "***"},
      {"가나다", "***"},
      {"abcd", "****"},
      {"abcdefgh", "ab***gh (length 8)"},
      {"가나다라마", "가나***라마 (length 5)"},
      {"\xff\xfe"
       "abc",
       "\uFFFD\uFFFD***bc (length 5)"},
      {"ab\xea\xb0", "****"},  // each byte of a cut-off syllable counts as one
  };
  for (const Case& c : cases) EXPECT_EQ(MaskSecret(c.secret), c.masked) << c.secret;
}

// Every further kind the editor recognises: what the finding covers (the secret, not its
// surroundings) and how it is shown.
TEST(ScanContentTest, RecognisesTokensPasswordsAndKeysBeyondTheFirstEight) {
  struct Case {
    std::string line;
    std::string rule;
    std::string secret;  // the finding's span
    std::string masked;
  };
  const std::string device = "tvt_" + std::string("9fQe2LrX0aBcDeFgHiJkLmNoPqRsTuVw");
  const std::string gitlab = "glpat-" + std::string("xK3vR8mQ2pL9sT4wY7zA");
  const std::string aws_secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCY" + std::string("EXAMPLEKEY");
  const std::string google = "AIza" + std::string("SyA1b2C3d4E5f6G7h8I9j0KlMnOpQrStUvW");
  const std::string slack = "xoxb-" + std::string("123456789012-abcdefABCDEF");
  const std::vector<Case> cases = {
      {"token=" + device, "device_token", device, MaskSecret(device)},
      {"git clone https://teacher:" + gitlab + "@gitlab.example.com/a.git", "url_credentials", gitlab, "***"},
      {"ftp://admin:hunter22@10.0.0.1/", "url_credentials", "hunter22", "***"},
      {"mysql -u root -pS3cretPass db", "command_line_password", "S3cretPass", MaskSecret("S3cretPass")},
      {"pg_dump --password=Tiger123 school", "command_line_password", "Tiger123", MaskSecret("Tiger123")},
      {"tool --password  Tiger123", "command_line_password", "Tiger123", MaskSecret("Tiger123")},
      {"-----BEGIN RSA PRIVATE KEY-----", "private_key_block", "-----BEGIN RSA PRIVATE KEY-----",
       MaskSecret("-----BEGIN RSA PRIVATE KEY-----")},
      {"AWS_SECRET_ACCESS_KEY=" + aws_secret, "aws_secret_access_key", aws_secret, MaskSecret(aws_secret)},
      {"aws_secret_access_key = \"" + aws_secret + "\"", "aws_secret_access_key", aws_secret,
       MaskSecret(aws_secret)},
      {"key: " + google, "google_api_key", google, MaskSecret(google)},
      {"SLACK=" + slack, "slack_token", slack, MaskSecret(slack)},
      {"CI_TOKEN=" + gitlab, "gitlab_token", gitlab, MaskSecret(gitlab)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<SecretFinding> findings = ScanContent(c.line);
    ASSERT_FALSE(findings.empty());
    const auto hit = std::find_if(findings.begin(), findings.end(),
                                  [&](const SecretFinding& f) { return f.RuleName == c.rule; });
    ASSERT_NE(hit, findings.end());
    EXPECT_EQ(c.line.substr(hit->Offset, hit->Length), c.secret);
    EXPECT_EQ(hit->Masked, c.masked);
    EXPECT_EQ(hit->Column, static_cast<std::int64_t>(hit->Offset) + 1);
  }
  // Near misses: a flag that takes no value, a URL without a password, prose about passwords.
  for (const std::string_view quiet : {"mkdir -p src/assets", "https://user@host/x", "tar -pxf a.tar",
                                  "비밀번호(--password)를 입력하세요", "const secret = 1;"}) {
    EXPECT_TRUE(ScanContent(quiet).empty()) << quiet;
  }
}

TEST(ScanContentTest, NewKindsAgreeWithPlainPerLineScan) {
  // NaiveScan reports whole matches; the rules without groups must agree with it exactly.
  const std::string text = "a tvt_abcdefgh12345678 b\nAIza" + std::string(35, 'Q') +
                           "\n-----BEGIN OPENSSH PRIVATE KEY-----\nxoxp-1234567890ab glpat-" +
                           std::string(20, 'z') + "\n";
  EXPECT_EQ(SummariseWithSpans(ScanContent(text)), SummariseWithSpans(NaiveScan(text)));
  EXPECT_EQ(ScanContent(text).size(), 5u);
}

}  // namespace
}  // namespace tavelund::harness
