#include "harness/mask_secret.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelund::harness {
namespace {

TEST(FindingSpanTest, EachSpanIsExactlyTheMatchedText) {
  // Hangul before a match, a carriage return kept in its line, several findings per line.
  const std::string text =
      "학생 번호 900101 - 1234567\r\n"
      "\n"
      "전화 010-1234-5678, 키 AKIAIOSFODNN7EXAMPLE 그리고 010-9999-8888";
  const std::vector<SecretFinding> findings = ScanContent(text);
  ASSERT_EQ(findings.size(), 4u);
  const std::string expected[] = {"900101 - 1234567", "010-1234-5678", "010-9999-8888",
                                  "AKIAIOSFODNN7EXAMPLE"};
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const std::string matched = text.substr(findings[i].Offset, findings[i].Length);
    EXPECT_EQ(matched, expected[i]) << i;
    EXPECT_EQ(MaskSecret(matched), findings[i].Masked);
  }
}

TEST(MaskFindingsTest, EveryFindingIsReplacedAndNotedInScannerOrder) {
  const std::string key = "sk-" + std::string("ant-") + "abcdefghijklmnopqrstuvwx0123";
  const std::string cloud = "AKIA" + std::string("ABCDEFGHIJKLMNOP");
  const std::string text = "a " + key + "\nb " + cloud + " " + key;
  const std::string k = MaskSecret(key);
  const std::string c = MaskSecret(cloud);
  const MaskedText masked = MaskFindings(text);
  EXPECT_EQ(masked.text, "a " + k + "\nb " + c + " " + k);
  ASSERT_EQ(masked.findings.size(), 3u);
  EXPECT_EQ(MaskFindingsWithNotes(text),
            masked.text + " [비밀 감지: " + k + "] [비밀 감지: " + k + "] [비밀 감지: " + c + "]")
      << "line, then rule, then position: the second line's key comes before its cloud key";
  EXPECT_EQ(MaskFindingsWithNotes("평범한 문장"), "평범한 문장");
}

TEST(MaskFindingsTest, OverlappingMatchesOfTwoRulesLeaveNothingInClear) {
  // The grade-class rule takes "학번" as a name; the id-name rule starts at that same "학번".
  const std::string text = "명단: 3학년 2반 1번 학번 20230101 김철수 끝";
  const std::vector<SecretFinding> findings = ScanContent(text);
  ASSERT_EQ(findings.size(), 2u);
  ASSERT_LT(findings[1].Offset, findings[0].Offset + findings[0].Length) << "the fixture overlaps";
  const MaskedText masked = MaskFindings(text);
  EXPECT_EQ(masked.text, "명단: " + findings[0].Masked + " 끝");
  EXPECT_EQ(masked.text.find("20230101"), std::string::npos);
}

TEST(MaskFindingsTest, CredentialsInUrlsAndKeyBlocksLeaveNothingInClear) {
  const std::string token = "glpat-" + std::string("xK3vR8mQ2pL9sT4wY7zA");
  EXPECT_EQ(MaskFindings("git push https://kim:" + token + "@gitlab.example.com/a.git").text,
            "git push https://kim:***@gitlab.example.com/a.git");

  const std::string header = "-----BEGIN PRIVATE KEY-----";
  const std::string block = header + "\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\nq83vEi1Xc\n-----END PRIVATE KEY-----";
  const MaskedText masked = MaskFindings("키:\n" + block + "\n끝");
  EXPECT_EQ(masked.text, "키:\n" + MaskSecret(header) + "\n끝");
  // A block cut off before its END line is masked to the end.
  EXPECT_EQ(MaskFindings("앞 " + header + "\nMIIEvQIBADANBgkq").text, "앞 " + MaskSecret(header));
}

}  // namespace
}  // namespace tavelund::harness
