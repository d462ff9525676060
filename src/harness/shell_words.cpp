/*
 * Splits shell text into words made of literal and expansion parts, each marked as quoted or not.
 * WordOf counts a nesting level and lets WordBody choose a reader by the character under the
 * cursor; the readers append to one parts vector and leave the cursor behind what they consumed.
 * Commands in "$(" and "<(" go through SubstitutionList, backquoted ones through a separate Parse.
 * After a failure failed_ stays set and the callers unwind; Dollar may also return false with
 * failed_ clear, for a plain "$".
 */
#include "harness/shell_words.h"

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "harness/shell_commands.h"

namespace tavelund::harness::shell {

// Quoting anywhere defeats the match: "if" in quotes is a quoted part, and i"f" is two parts.
// Unquoted text is a single part because AppendLiteral merges the characters added one by one.
bool Word::IsPlain(std::string_view text) const {
  return parts.size() == 1 && parts[0].kind == WordPart::Kind::kLiteral && !parts[0].quoted &&
         parts[0].text == text;
}

// Quoting is kept per part: a"b" becomes an unquoted "a" and a quoted "b", while 'x'"y" merges
// into one quoted "xy".
void AppendLiteral(std::vector<WordPart>& parts, std::string_view text, bool quoted) {
  if (!parts.empty() && parts.back().kind == WordPart::Kind::kLiteral &&
      parts.back().quoted == quoted) {
    parts.back().text.append(text);
    return;
  }
  WordPart part;
  part.text = std::string(text);
  part.quoted = quoted;
  parts.push_back(std::move(part));
}

bool WordReader::Fail() {
  if (!failed_) error_pos_ = pos_;
  failed_ = true;
  return false;
}

bool WordReader::Enter() {
  // nesting_ is the depth this reader was created at and depth_ the levels opened since, so the
  // limit holds across backquoted text, which is parsed separately.
  if (++depth_ + nesting_ > kMaxNesting) {
    too_deep_ = true;
    return Fail();
  }
  return true;
}

// Blanks, line continuations and a comment; never a line break.
void WordReader::SkipBlanks() {
  // Call this only between words: a "#" at the cursor starts a comment here, while WordBody keeps
  // the one in a#b as text.
  while (!AtEnd()) {
    if (IsBlank(Peek())) {
      ++pos_;
    } else if (Peek() == '\\' && Peek(1) == '\n') {
      pos_ += 2;
    } else if (Peek() == '#') {
      while (!AtEnd() && Peek() != '\n') ++pos_;
    } else {
      break;
    }
  }
}

bool WordReader::ProcessSubAhead() {
  return (Peek() == '<' || Peek() == '>') && Peek(1) == '(';
}

bool WordReader::IsWordStart() {
  // Moves the cursor past blanks even when the answer is false. "<" and ">" end a word, so "<(ls)"
  // needs the extra test to count as the start of one.
  SkipBlanks();
  if (AtEnd()) return false;
  return !IsWordEnd(Peek()) || ProcessSubAhead();
}

// A here-document's delimiter: quotes are removed, nothing is expanded.
bool WordReader::DelimiterOf(Word& word) {
  // The quoted flag survives on the parts, so 'EOF' and EOF give the same text but can still be
  // told apart.
  while (!AtEnd() && !IsWordEnd(Peek())) {
    const char c = Peek();
    if (c == '\\' && pos_ + 1 < src_.size()) {
      AppendLiteral(word.parts, src_.substr(pos_ + 1, 1), true);
      pos_ += 2;
    } else if (c == '\'' || c == '"') {
      const std::size_t end = src_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return Fail();
      AppendLiteral(word.parts, src_.substr(pos_ + 1, end - pos_ - 1), true);
      pos_ = end + 1;
    } else {
      AppendLiteral(word.parts, src_.substr(pos_, 1), false);
      ++pos_;
    }
  }
  return true;
}

// Text read as the body of an unquoted here-document: expansions, no quote removal.
Word WordReader::HeredocBody() {
  Word word;
  while (!AtEnd()) {
    const char c = src_[pos_];
    if (c == '\\' && pos_ + 1 < src_.size() &&
        (src_[pos_ + 1] == '$' || src_[pos_ + 1] == '`' || src_[pos_ + 1] == '\\' ||
         src_[pos_ + 1] == '\n')) {
      if (src_[pos_ + 1] != '\n') AppendLiteral(word.parts, src_.substr(pos_ + 1, 1), true);
      pos_ += 2;
    } else if (c == '$' || c == '`') {
      const std::size_t start = pos_;
      const bool expanded = c == '$' ? Dollar(word.parts, true) : Backtick(word.parts, true);
      // Dollar and Backtick push their part only once it is complete, so adding the text again
      // from `start` duplicates nothing. Moving the cursor to the end stops the loop.
      if (failed_) {  // an unfinished expansion: the rest is text
        AppendLiteral(word.parts, src_.substr(start), true);
        pos_ = src_.size();
      } else if (!expanded) {
        AppendLiteral(word.parts, "$", true);
        ++pos_;
      }
    } else {
      AppendLiteral(word.parts, src_.substr(pos_, 1), true);
      ++pos_;
    }
  }
  return word;
}

// One word in the unquoted context.
bool WordReader::WordOf(Word& word) {
  if (!Enter()) return false;
  const bool ok = WordBody(word);
  Leave();
  return ok;
}

bool WordReader::WordBody(Word& word) {
  if (ProcessSubAhead()) {
    pos_ += 2;
    WordPart part;
    part.kind = WordPart::Kind::kProcessSub;
    part.script = std::make_shared<Script>();
    if (!SubstitutionList(*part.script)) return false;
    word.parts.push_back(std::move(part));
  }
  while (!AtEnd()) {
    const char c = Peek();
    if (IsWordEnd(c)) break;
    if (c == '\\') {
      if (Peek(1) == '\n') {
        pos_ += 2;
      } else if (pos_ + 1 < src_.size()) {
        AppendLiteral(word.parts, src_.substr(pos_ + 1, 1), true);
        pos_ += 2;
      } else {
        AppendLiteral(word.parts, "\\", false);
        ++pos_;
      }
    } else if (c == '\'') {
      const std::size_t end = src_.find('\'', pos_ + 1);
      if (end == std::string_view::npos) return Fail();
      AppendLiteral(word.parts, src_.substr(pos_ + 1, end - pos_ - 1), true);
      pos_ = end + 1;
    } else if (c == '"') {
      ++pos_;
      if (!DoubleQuoted(word.parts)) return false;
    } else if (c == '`') {
      if (!Backtick(word.parts, false)) return false;
    } else if (c == '$') {
      if (!Dollar(word.parts, false)) {
        if (failed_) return false;
        AppendLiteral(word.parts, "$", false);
        ++pos_;
      }
    } else {
      AppendLiteral(word.parts, src_.substr(pos_, 1), false);
      ++pos_;
    }
  }
  return true;
}

// After the opening quote; consumes the closing one.
bool WordReader::DoubleQuoted(std::vector<WordPart>& parts) {
  AppendLiteral(parts, "", true);  // "" is an empty field of its own
  while (true) {
    if (AtEnd()) return Fail();
    const char c = Peek();
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      const char next = Peek(1);
      if (next == '\n') {
        pos_ += 2;
      } else if (next == '$' || next == '`' || next == '"' || next == '\\') {
        AppendLiteral(parts, src_.substr(pos_ + 1, 1), true);
        pos_ += 2;
      } else {
        // Before other characters the backslash is itself text: "\n" in double quotes stays a
        // backslash and an "n", the latter read on the next round.
        AppendLiteral(parts, "\\", true);
        ++pos_;
      }
    } else if (c == '`') {
      if (!Backtick(parts, true)) return false;
    } else if (c == '$') {
      if (!Dollar(parts, true)) {
        if (failed_) return false;
        AppendLiteral(parts, "$", true);
        ++pos_;
      }
    } else {
      AppendLiteral(parts, src_.substr(pos_, 1), true);
      ++pos_;
    }
  }
}

// A backquoted command substitution: its text, unescaped, is a script of its own.
bool WordReader::Backtick(std::vector<WordPart>& parts, bool in_quotes) {
  ++pos_;
  std::string inner;
  while (true) {
    if (AtEnd()) return Fail();
    const char c = Peek();
    if (c == '`') {
      ++pos_;
      break;
    }
    if (c == '\\' && pos_ + 1 < src_.size()) {
      const char next = Peek(1);
      // Removes one level of escaping, so an escaped backquote becomes a real one in `inner` and
      // Parse reads it as a nested substitution. An escaped double quote loses its backslash only
      // inside double quotes; elsewhere the inner script still needs it.
      if (next == '`' || next == '\\' || next == '$' || (in_quotes && next == '"')) {
        inner.push_back(next);
        pos_ += 2;
        continue;
      }
      if (next == '\n') {
        pos_ += 2;
        continue;
      }
    }
    inner.push_back(c);
    ++pos_;
  }
  // Tests the same depth that Parse is given below, before any work is done on the inner text.
  if (depth_ + nesting_ + 1 > kMaxNesting) {
    too_deep_ = true;
    return Fail();
  }
  // The shell reads backquoted text only when it runs it, and runs what it can read of it
  // (`echo a ;)` prints "a"), so a malformed inside does not make the line malformed.
  ParseOutcome sub = Parse(inner, nesting_ + depth_ + 1);
  // Excess depth, unlike a malformed inside, fails the outer text as well.
  if (sub.too_deep) {
    too_deep_ = true;
    return Fail();
  }
  WordPart part;
  part.kind = WordPart::Kind::kCommandSub;
  part.quoted = in_quotes;
  part.script = std::make_shared<Script>(std::move(sub.script));
  parts.push_back(std::move(part));
  return true;
}

}  // namespace tavelund::harness::shell
