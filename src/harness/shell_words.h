// Reads the words of a shell command line: quotes, backslashes, $-expansions, backquotes,
// arithmetic, bash's $'...' and <(...), and the delimiters and bodies of here-documents. The
// commands inside substitutions are read by the command reader, which builds on this one.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "harness/shell_syntax.h"

namespace tavelund::harness::shell {

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A character that ends an unquoted word.
inline bool IsWordEnd(char c) {
  return IsBlank(c) || c == '\n' || c == '|' || c == '&' || c == ';' || c == '<' || c == '>' ||
         c == '(' || c == ')';
}

// Adds text to the last literal part when its quoting matches, else as a part of its own.
void AppendLiteral(std::vector<WordPart>& parts, std::string_view text, bool quoted);

// A cursor over one text with the reader's failure and nesting state. Reading never throws and
// never reads past the text: a construct the shell would refuse ends in Fail().
class WordReader {
 public:
  WordReader(std::string_view src, int nesting) : src_(src), nesting_(nesting) {}
  virtual ~WordReader() = default;

  // The whole text read as the body of an unquoted here-document: expansions are found,
  // quotes are plain text.
  Word HeredocBody();
  // One word in the unquoted context, starting at the cursor.
  bool WordOf(Word& word);

  bool too_deep() const { return too_deep_; }

 protected:
  // The commands of $(...) or <(...) up to and including the closing ")".
  virtual bool SubstitutionList(Script& script) = 0;

  bool AtEnd() const { return pos_ >= src_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  // Marks the text malformed at the cursor (the first mistake counts); always false.
  bool Fail();
  // One level deeper; fails, marking the text too deep, past kMaxNesting.
  bool Enter();
  void Leave() { --depth_; }
  // Blanks, line continuations and a comment; never a line break.
  void SkipBlanks();
  bool ProcessSubAhead();
  bool IsWordStart();
  // A here-document's delimiter: quotes are removed, nothing is expanded.
  bool DelimiterOf(Word& word);

  std::string_view src_;
  std::size_t pos_ = 0;
  int nesting_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  bool too_deep_ = false;
  std::size_t error_pos_ = 0;

 private:
  bool WordBody(Word& word);
  bool DoubleQuoted(std::vector<WordPart>& parts);
  bool Backtick(std::vector<WordPart>& parts, bool in_quotes);
  bool Dollar(std::vector<WordPart>& parts, bool in_quotes);
  bool Arithmetic(std::vector<WordPart>& parts);
  bool BraceParameter(WordPart& part);
  bool AnsiCString(std::vector<WordPart>& parts);
};

}  // namespace tavelund::harness::shell
