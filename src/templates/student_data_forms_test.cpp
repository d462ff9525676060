/*
 * Checks the name and number forms through the public functions: a table of teachers' texts and
 * lookalikes, the order and offsets of several findings in one text, the bare name shape, and the
 * catalogue's own templates. The table sends each text through both CheckForStudentIdentifiers,
 * which stops at its first finding, and FindStudentData, which gathers all of them, so the two
 * must agree on whether a text is clean.
 */
#include "templates/student_data_forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "templates/catalogue.h"
#include "templates/errors.h"
#include "templates/student_identifiers.h"
#include "support/error_matchers.h"

namespace tavelund::templates {
namespace {

// The forms teachers really write, and lookalikes that must stay quiet. `found` is the keyword
// CheckForStudentIdentifiers names; empty means no finding.
TEST(StudentDataFormsTest, TeachersFormsAreFoundAndLookalikesAreNot) {
  // Several quiet rows sit just past a limit: "김민준 2023년" has four digits where a student number
  // needs five, and "['김민준', '이서연']" has two names where a list needs three. Changing a limit in
  // the patterns should show up here.
  const struct {
    std::string text;
    std::string found;
    std::string form;
  } cases[] = {
      // Names and numbers as teachers type them.
      {"const students = ['김민준','이서연','박지후'];", "김민준", "name_list"},
      {"names = [\"김민준\", \"이서연\", \"박지후\", \"최하윤\"]", "김민준", "name_list"},
      {"const roster = [\n  '정우진',\n  '한지민',\n  '오서아',\n];", "정우진", "name_list"},
      {"['김민', '이준', '박현']", "김민", "name_list"},
      {"// 학생 이름: 김민준, 이서연", "학생 이름", "keyword"},
      {"학생이름 입력", "학생이름", "keyword"},
      {"학생 번호와 학번", "학번", "keyword"},
      {"김민준 20231234", "김민준 20231234", "name_number"},
      {"{ name: '이서연', id: '김민준: 10315' }", "김민준: 10315", "name_number"},
      {"1번 김민준\n2번 이서연", "1번 김민준", "name_number"},
      {"<li>12 번: 박지후</li>", "12 번: 박지후", "name_number"},
      // Ordinary words in lists, labels and sentences.
      {"const fruits = ['사과','바나나','포도'];", "", ""},
      {"['정답', '오답', '기타']", "", ""},
      {"['강아지', '고양이', '토끼']", "", ""},
      {"['한국어', '수학', '영어', '과학']", "", ""},
      {"['이름', '번호', '제출']", "", ""},
      {"['김민준', '이서연']", "", ""},
      {"['김민준', '이서연', 'apple']", "", ""},
      {"<button>선생님께 과제 제출하기</button>", "", ""},
      {"김민준 선생님이 만든 수업 자료입니다.", "", ""},
      {"1번 정리하기, 2번 문제 풀이, 3번 이유 쓰기", "", ""},
      {"김민준 2023년", "", ""},
      {"이상 10000원, 한국 12345명", "", ""},
      {"const total = 20231234;", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const core::Error err = CheckForStudentIdentifiers({{"app.js", c.text}});
    const std::vector<StudentDataMatch> all = FindStudentData(c.text);
    // A quiet row must be empty in both functions; `continue` then skips the checks that need a
    // finding.
    if (c.found.empty()) {
      EXPECT_FALSE(err) << err.message();
      EXPECT_THAT(all, testing::IsEmpty());
      continue;
    }
    EXPECT_THAT(err, test_support::IsError(ErrStudentIdentifier));
    EXPECT_THAT(err.message(), testing::HasSubstr("\"" + c.found + "\""));
    // This must be an ASSERT, since front() on an empty vector is undefined.
    ASSERT_THAT(all, testing::Not(testing::IsEmpty()));
    // Only the first finding is compared. Keywords come before name forms in the result, just as
    // the check tries them first, so it is the same finding that the message names.
    EXPECT_EQ(all.front().form, c.form);
  }
}

// The keyword 학번 stands after the list in the text yet comes first, because keyword matches are
// put ahead of the name forms. Within the name forms the order is that of the text: the list, then
// the pair.
TEST(StudentDataFormsTest, EveryFindingIsListedWithItsOffset) {
  const std::string text = "let a = 1;\nconst s = ['김민준','이서연','박지후'];\n// 학번: 김민준 20231234";
  const std::vector<StudentDataMatch> all = FindStudentData(text);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].form, "keyword");
  EXPECT_EQ(text.substr(all[0].offset, all[0].text.size()), "학번");
  EXPECT_EQ(all[1].form, "name_list");
  // A list's offset points at its opening bracket while its text is the first name, so the substr
  // comparison used for the other two forms would fail here.
  EXPECT_EQ(text.substr(all[1].offset, 1), "[");
  EXPECT_EQ(all[2].form, "name_number");
  EXPECT_EQ(text.substr(all[2].offset, all[2].text.size()), all[2].text);
  EXPECT_EQ(all[2].text, "김민준 20231234");
}

// The whole word must fit: one surname and one or two given syllables. "김" has no given syllable,
// "김민준호" has three, and the trailing space in "김민준 " is enough to refuse it.
TEST(StudentDataFormsTest, NameShape) {
  EXPECT_TRUE(LooksLikeKoreanName("김민준"));
  EXPECT_TRUE(LooksLikeKoreanName("이준"));
  EXPECT_FALSE(LooksLikeKoreanName("김"));
  EXPECT_FALSE(LooksLikeKoreanName("김민준호"));
  EXPECT_FALSE(LooksLikeKoreanName("사과"));
  EXPECT_FALSE(LooksLikeKoreanName("김민준 "));
}

// The templates' own sample texts never look like student data: a new project must be
// publishable as it is.
TEST(StudentDataFormsTest, TemplateTextsHoldNoStudentData) {
  // The path in the trace tells which starter file to reword when a new pattern or syllable begins
  // to match it.
  for (const TemplateInfo& info : ListTemplates()) {
    for (const auto& [path, text] : info.Files) {
      SCOPED_TRACE(info.ID + "/" + path);
      EXPECT_THAT(FindStudentData(text), testing::IsEmpty());
    }
  }
}

}  // namespace
}  // namespace tavelund::templates
