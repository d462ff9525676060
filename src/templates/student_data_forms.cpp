#include "templates/student_data_forms.h"

#include <re2/re2.h>

#include <memory>

#include <algorithm>

namespace tavelund::templates {

namespace {

// The surnames most Korean people carry. Rarer ones are left out on purpose: each one added lets
// more ordinary two- and three-syllable words pass for names.
constexpr std::string_view kSurnames =
    "김이박최정강조윤장임한오서신권황안송전홍유고문양손배백허남심노하곽성차주우구민류나진지엄채원천"
    "방공현함변염여추도석선설마길연위표명반왕금옥육인맹탁국";

// Syllables common in given names. Kept to what names are really made of: syllables such as 과,
// 답, 리, 이 and 양 stay out, so 사과, 정답 and 고양이 never look like names.
constexpr std::string_view kGivenSyllables =
    "민준서연지후윤우현수예은하진영성재호도희주원아유율빈경혜정훈석태나채소다린혁승동상인철미선용규"
    "환찬건시한결온솔별담세형보명기완범가람효해웅욱일중근광열숙자순란비겸";

std::string Class(std::string_view chars) { return "[" + std::string(chars) + "]"; }

struct Patterns {
  RE2 name_shape{"^" + Class(kSurnames) + Class(kGivenSyllables) + "{1,2}$"};
  // A bracketed list of at least three short quoted strings and nothing else.
  RE2 string_list{
      R"re(\[\s*((?:(?:'[^'\n]{1,12}'|"[^"\n]{1,12}")\s*,\s*){2,}(?:'[^'\n]{1,12}'|"[^"\n]{1,12}")\s*,?\s*)\])re"};
  RE2 quoted{R"re('([^'\n]*)'|"([^"\n]*)")re"};
  // A full three-syllable name, then a student number of five to ten digits ("김민준 20231234",
  // "김민준: 10315"). Two-syllable words before an amount ("이상 10000원") are ordinary words.
  RE2 name_then_number{"(?:^|[^가-힣])(" + Class(kSurnames) + Class(kGivenSyllables) +
                       R"re({2}\s*[:,/(-]?\s*\d{5,10})(?:[^0-9]|$))re"};
  // A roll number, then a full three-syllable name ("1번 김민준", "12 번: 이서연"). Two-syllable
  // words after a number ("1번 정리") are too often ordinary words to count.
  RE2 number_then_name{R"re((?:^|[^0-9])(\d{1,2}\s*번\s*[:.)]?\s*)re" + Class(kSurnames) +
                       Class(kGivenSyllables) + "{2})(?:[^가-힣]|$)"};
};

const Patterns& Compiled() {
  static const Patterns kPatterns;
  return kPatterns;
}

std::size_t OffsetIn(std::string_view text, re2::StringPiece part) {
  return static_cast<std::size_t>(part.data() - text.data());
}

void FindNameLists(std::string_view text, std::vector<StudentDataMatch>& out) {
  const Patterns& p = Compiled();
  const re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  std::size_t from = 0;
  while (from < text.size() &&
         p.string_list.Match(input, from, text.size(), RE2::UNANCHORED, groups, 2)) {
    int count = 0;
    bool all_names = true;
    std::string first;
    re2::StringPiece rest = groups[1];
    re2::StringPiece single, double_quoted;
    while (all_names && RE2::FindAndConsume(&rest, p.quoted, &single, &double_quoted)) {
      const re2::StringPiece item = single.data() != nullptr ? single : double_quoted;
      const std::string_view word(item.data(), item.size());
      ++count;
      all_names = LooksLikeKoreanName(word);
      if (first.empty()) first = std::string(word);
      single = double_quoted = re2::StringPiece();
    }
    if (all_names && count >= 3) {
      out.push_back({.offset = OffsetIn(text, groups[0]), .text = first, .form = "name_list"});
    }
    from = OffsetIn(text, groups[0]) + groups[0].size();
  }
}

void FindPairs(const RE2& pattern, std::string_view text, std::vector<StudentDataMatch>& out) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  std::size_t from = 0;
  while (from < text.size() && pattern.Match(input, from, text.size(), RE2::UNANCHORED, groups, 2)) {
    out.push_back(
        {.offset = OffsetIn(text, groups[1]), .text = std::string(groups[1]), .form = "name_number"});
    // The character after the match may begin the next pair, so go on from the pair's end.
    from = OffsetIn(text, groups[1]) + groups[1].size();
  }
}

}  // namespace

bool LooksLikeKoreanName(std::string_view word) {
  return RE2::FullMatch(re2::StringPiece(word.data(), word.size()), Compiled().name_shape);
}

std::vector<StudentDataMatch> FindNameForms(std::string_view text) {
  std::vector<StudentDataMatch> found;
  FindNameLists(text, found);
  std::vector<StudentDataMatch> pairs;
  FindPairs(Compiled().name_then_number, text, pairs);
  FindPairs(Compiled().number_then_name, text, pairs);
  found.insert(found.end(), pairs.begin(), pairs.end());
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return found;
}

std::vector<StudentDataMatch> FindStudentData(std::string_view text) {
  std::vector<StudentDataMatch> found = FindIdentifierKeywords(text);
  for (auto& m : FindNameForms(text)) found.push_back(std::move(m));
  return found;
}

}  // namespace tavelund::templates
