/*
 * Pins down the keyword check: which spellings count, the exact error message, which finding wins
 * when there are several, and that the texts shipped with the program pass it. The last point
 * matters because a template that tripped the check would make each project created from it fail
 * from the start.
 */
#include "templates/student_identifiers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness/agent_rules/install_harness_templates.h"
#include "templates/catalogue.h"
#include "templates/errors.h"
#include "support/error_matchers.h"

namespace tavelund::templates {
namespace {

// The English pattern allows an underscore or nothing between the words, so "student-id" and
// "student id" are quiet. The Korean one has no word boundaries, so "학생 이름" is found even inside
// "학생 이름이나".
TEST(StudentIdentifiersTest, KeywordsAreFoundAndLookalikesAreNot) {
  const struct {
    std::string text;
    std::string match;  // empty: no finding
  } cases[] = {
      {"const student_id = 3;", "student_id"},
      {"let StudentID;", "StudentID"},
      {"form.studentname.value", "studentname"},
      {"STUDENT_NUMBER: 12", "STUDENT_NUMBER"},
      {"{ hakbun }", "hakbun"},
      {"<input name=\"student-code\"> student_code", "student_code"},
      {"이 칸에 학번을 적어요", "학번"},
      {"학생식별자", "학생식별자"},
      {"학생_식별자", "학생_식별자"},
      {"학생이름 입력", "학생이름"},
      {"학생_이름", "학생_이름"},
      // Glued to further ASCII letters or digits: no word boundary, no finding.
      {"privacy.studentIdentifier", ""},
      {"studentKey, studentNames2, mystudent_id", ""},
      {"student-id student id", ""},
      {"학생 이름이나 학생 번호는 모으지 않아요", "학생 이름"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const core::Error err = CheckForStudentIdentifiers({{"app.js", c.text}});
    if (c.match.empty()) {
      EXPECT_FALSE(err) << err.message();
    } else {
      EXPECT_THAT(err, test_support::IsError(ErrStudentIdentifier));
      // The full message is compared, so a change of wording, path or quoting in the check must be
      // repeated here.
      EXPECT_EQ(err.message(), std::string(ErrStudentIdentifier.message()) +
                                   ": 파일 app.js 에서 학생 식별자 키워드 \"" + c.match + "\" 발견됨");
    }
  }
}

// In b/form.html the Korean keyword stands first, but the English pattern is tried first, so
// student_name is reported. The clean a.txt is passed over, and c.js is not reached because the
// check returns at its first finding.
TEST(StudentIdentifiersTest, FirstFindingNamesItsFileAndPatternOrderDecides) {
  const core::Error err = CheckForStudentIdentifiers({
      {"a.txt", "깨끗한 글"},
      {"b/form.html", "학번 칸과 student_name 칸"},
      {"c.js", "hakbun"},
  });
  EXPECT_EQ(err.message(), std::string(ErrStudentIdentifier.message()) +
                               ": 파일 b/form.html 에서 학생 식별자 키워드 \"student_name\" 발견됨");
  // Paths are never searched.
  EXPECT_FALSE(CheckForStudentIdentifiers({{"학번/student_id.txt", "ok"}}));
}

// Covers the templates' files and assets as well as the agent rules and the two git hooks. A
// keyword added to the patterns can fail here through wording in any of these.
TEST(StudentIdentifiersTest, NoTemplateKitOrHarnessTextTripsTheCheck) {
  for (const TemplateInfo& info : ListTemplates()) {
    EXPECT_FALSE(CheckForStudentIdentifiers(info.Files)) << info.ID;
    // The font is binary, but a keyword inside it would still reach a deployed project.
    EXPECT_FALSE(CheckForStudentIdentifiers(info.Assets)) << info.ID;
  }
  // The check takes a map of owned strings, so the harness texts are copied into it; the keys
  // serve only to name the text in a finding.
  EXPECT_FALSE(CheckForStudentIdentifiers({
      {"AGENTS.md", std::string(*harness::AgentRulesText())},
      {"pre-commit", std::string(*harness::HookText("pre-commit"))},
      {"pre-push", std::string(*harness::HookText("pre-push"))},
  }));
}

}  // namespace
}  // namespace tavelund::templates
