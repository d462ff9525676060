// Student data in the forms teachers actually type into their apps, beyond the keyword patterns:
// lists of Korean personal names in code and names paired with a student number. Both rest on
// how Korean names are shaped (a common surname, then one or two syllables common in given
// names), so ordinary words in lists and a single name in a sentence are left alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavelund::templates {

struct StudentDataMatch {
  std::size_t offset = 0;  // byte offset of the match in the searched text
  std::string text;        // what was found: a keyword, the first name of a list, or the pair
  // "keyword" (a field name such as 학번), "name_list" or "name_number".
  std::string form;
};

// Whether `word` has the shape of a Korean personal name: a common surname followed by one or
// two syllables common in given names, and nothing else.
bool LooksLikeKoreanName(std::string_view word);

// Lists of three or more quoted strings (JavaScript, JSON, Python) in which every string looks
// like a Korean name, and names paired with a student number ("김민준 20231234", "1번 김민준"),
// in text order. The keyword patterns are not searched here.
std::vector<StudentDataMatch> FindNameForms(std::string_view text);

// Every match of the keyword patterns in `text` (student_id, 학번, 학생 이름 …), in text order,
// with the form "keyword". Defined beside CheckForStudentIdentifiers, which owns the patterns.
std::vector<StudentDataMatch> FindIdentifierKeywords(std::string_view text);

// Every finding in `text`: the keyword patterns' matches, then FindNameForms', each group in text
// order. Empty when nothing is found.
std::vector<StudentDataMatch> FindStudentData(std::string_view text);

}  // namespace tavelund::templates
