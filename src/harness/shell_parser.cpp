/*
 * Turns shell text into a tree of lists, pipelines, commands and words by recursive descent over
 * one cursor, expanding and running nothing. Parse builds a Parser whose Program loop takes the
 * text a line at a time and, after a syntax error, still collects what it can read around the
 * mistake. Backquoted text, here-document bodies and assignment values are cut out and read by
 * further parsers that are told how deep they already stand. A here-document is shared between its
 * redirection and a pending list, and its body is filled in only when the next line break is
 * consumed.
 */
#include "harness/shell_parser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace tavelund::harness::shell {

// Quoting any part of a word makes this false: "if" is a quoted part, and i\f splits into an
// unquoted i and a quoted f.
bool Word::IsPlain(std::string_view text) const {
  return parts.size() == 1 && parts[0].kind == WordPart::Kind::kLiteral && !parts[0].quoted &&
         parts[0].text == text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that end an unquoted word. A < or > is among them even when it opens <(...), so
// callers test ProcessSubAhead separately.
bool IsWordEnd(char c) {
  return IsBlank(c) || c == '\n' || c == '|' || c == '&' || c == ';' || c == '<' || c == '>' ||
         c == '(' || c == ')';
}

constexpr std::array<std::string_view, 17> kReservedWords = {
    "if", "then", "else", "elif", "fi",    "do",       "done", "case", "esac",
    "while", "until", "for", "in", "{", "}", "!", "function"};

// Operators, longest first so that a prefix never wins.
constexpr std::array<std::string_view, 20> kOperators = {
    ";;&", "<<-", "<<<", "&>>", "&&", "||", ";;", ";&", "<<", ">>", "<&", ">&", "<>", ">|", "|&",
    "&>", "|", "&", ";", "<"};

// Joins text to the last part when both are literals with the same quoting, so a'b'"c" becomes two
// parts, a and bc. Empty quoted text still makes a part after anything else, which is how ''
// survives as a word.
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

// The grammar methods return false on a syntax error, after Fail has noted where; Dollar alone may
// also return false for a plain dollar sign, so its callers look at failed_. Operator, Reserved
// and the other look-ahead helpers skip blanks but do not consume the token they report; the
// caller advances pos_ by its length.
class Parser {
 public:
  Parser(std::string_view src, int nesting) : src_(src), nesting_(nesting) {}

  // Each round reads one line, which may span several physical lines when a compound command is
  // open. Finished items go straight into the script, so those read before an error stay there and
  // may appear again from the salvaged text.
  ParseOutcome Program() {
    ParseOutcome out;
    while (true) {
      // Each line starts with a clean failure state; otherwise Fail would keep the error position
      // of an earlier line.
      failed_ = false;
      Linebreak();
      const std::size_t line_start = pos_;
      if (AtEnd()) break;
      if (!Line(out.script)) {
        // Excess depth ends the whole parse rather than just this line; nothing after it is read.
        if (too_deep_) {
          out.too_deep = true;
          out.complete = false;
          break;
        }
        out.complete = false;
        // The shell runs nothing from a line it cannot read, but a reader stricter than the
        // shell must not hide what stands around its mistake: the text before the mistake and
        // the lines after it are read as well.
        std::size_t next = src_.find('\n', std::max(error_pos_, line_start));
        if (next == std::string_view::npos) next = src_.size();
        if (salvage_) {
          // Splits around the one character at the error: in `a ; ) b` the parse fails at the
          // parenthesis, and `a ; ` and ` b` are read separately.
          const std::size_t error = std::min(std::max(error_pos_, line_start), next);
          Salvage(src_.substr(line_start, error - line_start), out);
          if (error + 1 < next) Salvage(src_.substr(error + 1, next - error - 1), out);
        }
        // Here-documents named on the broken line are forgotten, so the following lines are read
        // as commands instead of being swallowed as a body.
        pending_.clear();
        // next is never before line_start, so the cursor moves past this line or to the end of the
        // text and the loop terminates.
        pos_ = std::min(next + 1, src_.size());
      }
    }
    return out;
  }

  // Reads a piece of a broken line on its own, without salvaging further.
  void Salvage(std::string_view piece, ParseOutcome& out) {
    if (piece.empty()) return;
    Parser parser(piece, nesting_);
    // Without this a piece that is itself broken would be split again and again.
    parser.salvage_ = false;
    ParseOutcome part = parser.Program();
    if (part.too_deep) out.too_deep = true;
    for (AndOr& item : part.script.items) out.script.items.push_back(std::move(item));
  }

  // Text read as the body of an unquoted here-document: expansions, no quote removal.
  Word HeredocBody() {
    Word word;
    while (!AtEnd()) {
      const char c = src_[pos_];
      if (c == '\\' && pos_ + 1 < src_.size() &&
          (src_[pos_ + 1] == '$' || src_[pos_ + 1] == '`' || src_[pos_ + 1] == '\\' ||
           src_[pos_ + 1] == '\n')) {
        // An escaped line break joins two lines, so both characters vanish.
        if (src_[pos_ + 1] != '\n') AppendLiteral(word.parts, src_.substr(pos_ + 1, 1), true);
        pos_ += 2;
      } else if (c == '$' || c == '`') {
        const std::size_t start = pos_;
        const bool expanded = c == '$' ? Dollar(word.parts, true) : Backtick(word.parts, true);
        // The start position was saved because the failed attempt has moved the cursor; the text
        // is taken again from the dollar sign or backquote, and the body ends there.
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

  bool too_deep() const { return too_deep_; }

 private:
  bool AtEnd() const { return pos_ >= src_.size(); }
  char Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }

  // Only the first failure sets the position, so a caller that calls Fail again on the way out
  // does not move it away from the real mistake. Returns false so that callers can return it
  // directly.
  bool Fail() {
    if (!failed_) error_pos_ = pos_;
    failed_ = true;
    return false;
  }

  // Counts this parser's own depth on top of that of the text it was cut from. A refused Enter is
  // not paired with Leave, which is harmless only because excess depth ends the parse.
  bool Enter() {
    if (++depth_ + nesting_ > kMaxNesting) {
      too_deep_ = true;
      return Fail();
    }
    return true;
  }
  void Leave() { --depth_; }

  // Blanks, line continuations and a comment; never a line break.
  void SkipBlanks() {
    while (!AtEnd()) {
      if (IsBlank(Peek())) {
        ++pos_;
      } else if (Peek() == '\\' && Peek(1) == '\n') {
        // Call this only between tokens: a # here begins a comment, while one inside a word, as in
        // a#b, is taken by WordBody as text. The comment stops short of the line break, which
        // Newline must still see to read here-documents.
        pos_ += 2;
      } else if (Peek() == '#') {
        while (!AtEnd() && Peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Returns the operator without consuming it, or an empty view when a word, a line break or the
  // end comes next.
  std::string_view Operator() {
    SkipBlanks();
    if (AtEnd()) return {};
    const std::string_view rest = src_.substr(pos_);
    for (std::string_view op : kOperators) {
      if (rest.starts_with(op)) return op;
    }
    // These three are missing from the table; every longer operator that begins with > has been
    // tried by now.
    if (rest[0] == '>' || rest[0] == '(' || rest[0] == ')') return rest.substr(0, 1);
    return {};
  }

  // An unquoted reserved word at the current position, if one stands there.
  std::string_view Reserved() {
    SkipBlanks();
    std::size_t end = pos_;
    // A quote or backslash at the very start leaves an empty word, so a quoted "if" stays an
    // ordinary word. Braces and ! count only when they stand alone: `{ls` is one word and opens no
    // group.
    while (end < src_.size() && !IsWordEnd(src_[end]) && src_[end] != '\'' && src_[end] != '"' &&
           src_[end] != '\\' && src_[end] != '$' && src_[end] != '`') {
      ++end;
    }
    const std::string_view word = src_.substr(pos_, end - pos_);
    if (std::find(kReservedWords.begin(), kReservedWords.end(), word) == kReservedWords.end()) {
      return {};
    }
    return word;
  }

  // Consumes the word only on a match; on a mismatch the error position is the start of whatever
  // stands there, since Reserved has skipped the blanks.
  bool Expect(std::string_view reserved) {
    if (Reserved() != reserved) return Fail();
    pos_ += reserved.size();
    return true;
  }

  bool ExpectOperator(std::string_view op) {
    if (Operator() != op) return Fail();
    pos_ += op.size();
    return true;
  }

  // A line break, after which the bodies of pending here-documents follow.
  bool Newline() {
    SkipBlanks();
    if (Peek() != '\n') return false;
    ++pos_;
    ReadHeredocs();
    return true;
  }

  // Swallows any number of empty or comment-only lines, each of them passing through Newline so
  // that pending bodies are read at the first break.
  void Linebreak() {
    while (Newline()) {
    }
  }

  // Reads the bodies in the order their redirections were written. The Heredoc objects are shared,
  // so filling one here also fills it in commands already stored in the tree.
  void ReadHeredocs() {
    // The list is emptied before reading so that no later line break reads the same documents
    // again.
    std::vector<std::shared_ptr<Heredoc>> pending = std::move(pending_);
    pending_.clear();
    for (const std::shared_ptr<Heredoc>& doc : pending) {
      std::string body;
      // Without a delimiter line the body runs to the end of the text.
      while (!AtEnd()) {
        std::size_t end = src_.find('\n', pos_);
        if (end == std::string_view::npos) end = src_.size();
        std::string_view line = src_.substr(pos_, end - pos_);
        pos_ = std::min(end + 1, src_.size());
        // Tabs go before the comparison, so with <<- an indented delimiter line ends the body too.
        if (doc->strip_tabs) {
          while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
        }
        if (line == doc->delimiter) break;
        body.append(line);
        body.push_back('\n');
      }
      // A quoted delimiter makes the body plain text; otherwise a further parser picks out its
      // expansions, counted one level deeper than this point.
      if (doc->quoted) {
        AppendLiteral(doc->body.parts, body, true);
      } else {
        Parser inner(body, nesting_ + depth_ + 1);
        doc->body = inner.HeredocBody();
        if (inner.too_deep()) too_deep_ = true;
      }
    }
  }

  // One line of the program: a list ended by a line break or the end.
  bool Line(Script& script) {
    while (true) {
      AndOr item;
      if (!AndOrList(item)) return false;
      // && and || have been consumed by AndOrList, so what can follow is a separator, the line's
      // end or a stray token such as `)` or `;;`, which fails below.
      const std::string_view op = Operator();
      if (op == "&" || op == ";") {
        item.async = op == "&";
        pos_ += 1;
        script.items.push_back(std::move(item));
        // A separator may be the last thing on the line: `a &` is complete, whereas `a &&` still
        // needs a command.
        SkipBlanks();
        if (AtEnd() || Peek() == '\n') return true;
        continue;
      }
      script.items.push_back(std::move(item));
      SkipBlanks();
      if (AtEnd() || Peek() == '\n') return true;
      return Fail();
    }
  }

  bool AtListEnd(std::initializer_list<std::string_view> terminators) {
    SkipBlanks();
    // The end of the text counts as a list end, so the loop stops; a construct still waiting for
    // its closing word then fails in its own Expect.
    if (AtEnd()) return true;
    const std::string_view op = Operator();
    // These end a list whatever construct it belongs to. A misplaced one, such as `)` inside
    // braces, is rejected by the caller, which expects its own terminator.
    if (op == ")" || op == ";;" || op == ";&" || op == ";;&") return true;
    const std::string_view word = Reserved();
    return !word.empty() &&
           std::find(terminators.begin(), terminators.end(), word) != terminators.end();
  }

  // A compound list ended by one of `terminators` (reserved words) or by ")" / ";;".
  bool CompoundList(Script& script, std::initializer_list<std::string_view> terminators) {
    Linebreak();
    while (!AtListEnd(terminators)) {
      AndOr item;
      if (!AndOrList(item)) return false;
      const std::string_view op = Operator();
      if (op == "&" || op == ";") {
        item.async = op == "&";
        pos_ += 1;
      } else if (!Newline() && !AtListEnd(terminators)) {
        return Fail();
      }
      script.items.push_back(std::move(item));
      Linebreak();
    }
    return true;
  }

  // Collects the pipelines joined by && and ||. `a && b || c` gives three pipelines in one item,
  // and which operator joined them is not recorded.
  bool AndOrList(AndOr& item) {
    while (true) {
      Pipeline pipeline;
      if (!PipelineOf(pipeline)) return false;
      item.pipelines.push_back(std::move(pipeline));
      const std::string_view op = Operator();
      if (op != "&&" && op != "||") return true;
      pos_ += 2;
      // Line breaks are allowed after the operator, and a here-document named on its left gets its
      // body here.
      Linebreak();
    }
  }

  bool PipelineOf(Pipeline& pipeline) {
    // Only one leading ! is taken; a second one reaches Simple and becomes an ordinary word.
    if (Reserved() == "!") {
      pos_ += 1;
      pipeline.negated = true;
    }
    while (true) {
      Command command;
      if (!CommandOf(command)) return false;
      const std::string_view op = Operator();
      // The mark goes on the command to the left of |&, the one whose error output joins the pipe.
      if (op == "|&") command.bash_only = true;
      pipeline.commands.push_back(std::move(command));
      if (op != "|" && op != "|&") return true;
      pos_ += op.size();
      Linebreak();
    }
  }

  bool CommandOf(Command& command) {
    if (!Enter()) return false;
    const bool ok = CommandBody(command);
    Leave();
    return ok;
  }

  bool CommandBody(Command& command) {
    // At most one of these is non-empty, and both calls leave the cursor at the command's first
    // character, so the fixed advances below start from there.
    const std::string_view word = Reserved();
    const std::string_view op = Operator();
    // True for forms whose trailing redirections are gathered at the end of this method; Simple
    // collects its own.
    bool compound = true;
    if (op == "(") {
      pos_ += 1;
      command.kind = Command::Kind::kSubshell;
      command.bodies.emplace_back();
      if (!CompoundList(command.bodies.back(), {}) || !ExpectOperator(")")) return false;
    } else if (word == "{") {
      pos_ += 1;
      command.kind = Command::Kind::kGroup;
      command.bodies.emplace_back();
      if (!CompoundList(command.bodies.back(), {"}"}) || !Expect("}")) return false;
    } else if (word == "if") {
      pos_ += 2;
      if (!IfBody(command)) return false;
    } else if (word == "while" || word == "until") {
      pos_ += word.size();
      command.kind = Command::Kind::kLoop;
      // bodies[0] is the condition and bodies[1] the loop body, for both while and until.
      command.bodies.resize(2);
      if (!CompoundList(command.bodies[0], {"do"}) || !Expect("do") ||
          !CompoundList(command.bodies[1], {"done"}) || !Expect("done")) {
        return false;
      }
    } else if (word == "for") {
      pos_ += 3;
      if (!ForBody(command)) return false;
    } else if (word == "case") {
      pos_ += 4;
      if (!CaseBody(command)) return false;
    } else if (word == "function") {
      // bash's keyword; to /bin/sh it is a plain command name, so fall back to that.
      // The attempt may cross a line break and read the bodies of here-documents named
      // before it; going back must make them pending and unread again.
      const std::size_t saved = pos_;
      const std::vector<std::shared_ptr<Heredoc>> pending = pending_;
      pos_ += 8;
      Command attempt;
      if (FunctionBody(attempt, true)) {
        command = std::move(attempt);
      } else {
        // Excess depth must not be retried as a simple command, because clearing the failure would
        // hide it.
        if (too_deep_) return false;
        // Back to the word itself, so Simple reads `function` as the first word. `function | cat`
        // ends up here, since no name follows the keyword.
        pos_ = saved;
        failed_ = false;
        pending_ = pending;
        for (const std::shared_ptr<Heredoc>& doc : pending_) doc->body = Word{};
        compound = false;
        if (!Simple(command)) return false;
      }
    } else if (!word.empty() && word != "!") {
      return Fail();  // then, fi, done ... where a command should start
    } else {
      compound = false;
      if (!Simple(command)) return false;
    }
    if (compound) {
      // Redirections after the closing word belong to the whole compound command, as in `{ a; b; }
      // >f`.
      while (true) {
        const std::string_view next = Operator();
        if (!IsRedirectOperator(next) && !IoNumberAhead()) break;
        Redirect redirect;
        if (!RedirectOf(redirect, command)) return false;
        command.redirects.push_back(std::move(redirect));
      }
    }
    return true;
  }

  // Bodies alternate between condition and branch, with an else branch last: `if a; then b; elif
  // c; then d; else e; fi` gives a, b, c, d, e. An odd count therefore means there is an else.
  bool IfBody(Command& command) {
    command.kind = Command::Kind::kIf;
    while (true) {
      command.bodies.emplace_back();
      if (!CompoundList(command.bodies.back(), {"then"}) || !Expect("then")) return false;
      command.bodies.emplace_back();
      if (!CompoundList(command.bodies.back(), {"elif", "else", "fi"})) return false;
      const std::string_view next = Reserved();
      if (next == "elif") {
        pos_ += 4;
        continue;
      }
      if (next == "else") {
        pos_ += 4;
        command.bodies.emplace_back();
        if (!CompoundList(command.bodies.back(), {"fi"})) return false;
      }
      return Expect("fi");
    }
  }

  // The variable goes into name and the listed values into words. `for x; do` without `in` leaves
  // words empty, just as an empty list does.
  bool ForBody(Command& command) {
    command.kind = Command::Kind::kFor;
    SkipBlanks();
    const std::size_t start = pos_;
    while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    if (pos_ == start || IsDigit(src_[start])) return Fail();
    command.name = std::string(src_.substr(start, pos_ - start));
    Linebreak();
    if (Reserved() == "in") {
      pos_ += 2;
      while (true) {
        SkipBlanks();
        if (AtEnd() || Peek() == '\n' || Peek() == ';') break;
        if (!IsWordStart()) return Fail();
        Word word;
        if (!WordOf(word)) return false;
        command.words.push_back(std::move(word));
      }
      // The value list must be closed by a semicolon or a line break; without one, `do` would have
      // been read as another value.
      if (Peek() == ';') {
        ++pos_;
      } else if (!Newline()) {
        return Fail();
      }
    } else if (Operator() == ";") {
      pos_ += 1;
    }
    Linebreak();
    command.bodies.emplace_back();
    return Expect("do") && CompoundList(command.bodies.back(), {"done"}) && Expect("done");
  }

  // words holds the subject first and then the patterns of all arms in one flat list, while bodies
  // has one entry per arm: `case x in a|b) c;; esac` gives the words x, a, b and one body.
  bool CaseBody(Command& command) {
    command.kind = Command::Kind::kCase;
    SkipBlanks();
    Word subject;
    if (!IsWordStart() || !WordOf(subject)) return Fail();
    command.words.push_back(std::move(subject));
    Linebreak();
    if (!Expect("in")) return false;
    while (true) {
      Linebreak();
      // Checked before a pattern is read, so a case without arms, or with `;;` after its last arm,
      // closes properly.
      if (Reserved() == "esac") {
        pos_ += 4;
        return true;
      }
      if (Operator() == "(") pos_ += 1;
      while (true) {
        SkipBlanks();
        Word pattern;
        if (!IsWordStart() || !WordOf(pattern)) return Fail();
        command.words.push_back(std::move(pattern));
        if (Operator() != "|") break;
        pos_ += 1;
      }
      if (!ExpectOperator(")")) return false;
      command.bodies.emplace_back();
      if (!CompoundList(command.bodies.back(), {"esac"})) return false;
      const std::string_view op = Operator();
      if (op == ";;" || op == ";&" || op == ";;&") {
        pos_ += op.size();
        continue;
      }
      // The last arm may leave out its `;;`, and then only esac can follow.
      Linebreak();
      return Expect("esac");
    }
  }

  // After `name` (and after "function name" in bash): "()" then a compound command.
  bool FunctionBody(Command& command, bool keyword) {
    command.kind = Command::Kind::kFunction;
    if (keyword) {
      SkipBlanks();
      Word name;
      if (!IsWordStart() || !WordOf(name)) return Fail();
      if (Operator() == "(") {
        pos_ += 1;
        if (!ExpectOperator(")")) return false;
      }
    }
    // The body may start on a later line, and crossing that break can read pending here-documents,
    // which CommandBody has to undo if the attempt fails.
    Linebreak();
    Command body;
    if (!CommandOf(body)) return false;
    // The single command is wrapped as one item, one pipeline and one command, so a function's
    // body has the same shape as that of any other compound command.
    command.bodies.emplace_back();
    command.bodies.back().items.emplace_back();
    command.bodies.back().items.back().pipelines.emplace_back();
    command.bodies.back().items.back().pipelines.back().commands.push_back(std::move(body));
    return true;
  }

  static bool IsRedirectOperator(std::string_view op) {
    return op == "<" || op == ">" || op == ">>" || op == ">|" || op == "<>" || op == "<&" ||
           op == ">&" || op == "<<" || op == "<<-" || op == "<<<" || op == "&>" || op == "&>>";
  }

  // Digits directly followed by < or > name the descriptor of a redirection.
  bool IoNumberAhead() {
    SkipBlanks();
    std::size_t i = pos_;
    while (i < src_.size() && IsDigit(src_[i])) ++i;
    return i > pos_ && i < src_.size() && (src_[i] == '<' || src_[i] == '>');
  }

  bool ProcessSubAhead() {
    return (Peek() == '<' || Peek() == '>') && Peek(1) == '(';
  }

  // Skips blanks first, then accepts a character that does not end a word, or one that opens
  // <(...) or >(...).
  bool IsWordStart() {
    SkipBlanks();
    if (AtEnd()) return false;
    return !IsWordEnd(Peek()) || ProcessSubAhead();
  }

  bool RedirectOf(Redirect& redirect, Command& command) {
    SkipBlanks();
    while (!AtEnd() && IsDigit(Peek())) ++pos_;
    const std::string_view op = Operator();
    pos_ += op.size();
    redirect.op = std::string(op);
    if (op == "&>" || op == "&>>") command.bash_only = true;
    SkipBlanks();
    if (!IsWordStart()) return Fail();
    if (op == "<<" || op == "<<-") {
      if (!DelimiterOf(redirect.target)) return false;
    } else if (!WordOf(redirect.target)) {
      return false;
    }
    if (op == "<<" || op == "<<-") {
      auto doc = std::make_shared<Heredoc>();
      doc->strip_tabs = op == "<<-";
      // Quoting any piece of the delimiter turns expansion off for the body: <<E"O"F ends at a
      // line EOF and is read literally.
      for (const WordPart& part : redirect.target.parts) {
        if (part.kind != WordPart::Kind::kLiteral) {
          doc->quoted = true;  // "$x" as a delimiter is read literally by the shell too
          continue;
        }
        if (part.quoted) doc->quoted = true;
        doc->delimiter += part.text;
      }
      redirect.heredoc = doc;
      // Both pointers refer to one Heredoc; the body stays empty until ReadHeredocs fills it at
      // the next line break.
      pending_.push_back(std::move(doc));
    }
    return true;
  }

  // A here-document's delimiter: quotes are removed, nothing is expanded.
  bool DelimiterOf(Word& word) {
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

  // Reads assignments, words and redirections in whatever order they come, until an operator, a
  // line break or the end. It turns into a function definition when its very first word is
  // followed by `()`.
  bool Simple(Command& command) {
    command.kind = Command::Kind::kSimple;
    bool any = false;
    while (true) {
      SkipBlanks();
      if (AtEnd()) break;
      // Process substitution is ruled out first, because Operator would see the < of `<(a)` as a
      // redirection.
      if (!ProcessSubAhead() && (IoNumberAhead() || IsRedirectOperator(Operator()))) {
        Redirect redirect;
        if (!RedirectOf(redirect, command)) return false;
        command.redirects.push_back(std::move(redirect));
        any = true;
        continue;
      }
      if (!IsWordStart()) break;
      const std::size_t word_start = pos_;
      Word word;
      if (!WordOf(word)) return false;
      // Assignments count only before the first word: in `A=1 cmd B=2` the B=2 is an argument. The
      // test looks at the raw text, so a quoted name does not qualify.
      if (command.words.empty() && IsAssignment(word_start)) {
        const std::size_t eq = src_.find('=', word_start);
        std::string name(src_.substr(word_start, eq - word_start));
        // The value is the word without "name=".
        Word value;
        // The value is read again from the source because the word's first literal may hold the
        // name, the equals sign and the value's beginning in one part. Starting at the same depth,
        // the second reading meets the same limits as the first.
        Parser inner(src_.substr(eq + 1, pos_ - eq - 1), nesting_ + depth_);
        inner.WordOf(value);
        if (inner.too_deep()) too_deep_ = true;
        command.assignments.emplace_back(std::move(name), std::move(value));
        any = true;
        continue;
      }
      if (command.words.empty() && command.assignments.empty() && command.redirects.empty() &&
          Operator() == "(" && IsNameWord(word)) {
        pos_ += 1;
        if (!ExpectOperator(")")) return false;
        command.name = word.parts[0].text;
        return FunctionBody(command, false);
      }
      command.words.push_back(std::move(word));
      any = true;
    }
    // A lone redirection or assignment is a command, but nothing at all is an error, as between
    // the two pipes of `a | | b`.
    return any ? true : Fail();
  }

  static bool IsNameWord(const Word& word) {
    if (word.parts.size() != 1 || word.parts[0].kind != WordPart::Kind::kLiteral ||
        word.parts[0].quoted || word.parts[0].text.empty()) {
      return false;
    }
    // Function names in practice: letters, digits, '_', '-', '.', ':'.
    return std::all_of(word.parts[0].text.begin(), word.parts[0].text.end(), [](char c) {
      return IsNameChar(c) || c == '-' || c == '.' || c == ':';
    });
  }

  // Expects pos_ to stand at the end of the word that began at start, so that the equals sign is
  // looked for only inside that word.
  bool IsAssignment(std::size_t start) const {
    if (start >= src_.size() || !IsNameStart(src_[start])) return false;
    std::size_t i = start;
    while (i < src_.size() && IsNameChar(src_[i])) ++i;
    return i < src_.size() && src_[i] == '=' && i < pos_;
  }

  // One word in the unquoted context.
  bool WordOf(Word& word) {
    if (!Enter()) return false;
    const bool ok = WordBody(word);
    Leave();
    return ok;
  }

  // Adjacent pieces gather in one word, each with its own quoting: a"$b"c gives a literal, a
  // quoted parameter and a literal. Stops at the first unquoted word end without consuming it.
  bool WordBody(Word& word) {
    if (ProcessSubAhead()) {
      pos_ += 2;
      WordPart part;
      part.kind = WordPart::Kind::kProcessSub;
      part.script = std::make_shared<Script>();
      if (!CompoundList(*part.script, {}) || !ExpectOperator(")")) return false;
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
        // Nothing is special between single quotes, so the next one always closes.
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
          // Separates a broken expansion from a dollar sign that is only text, which Dollar leaves
          // unread.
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
  bool DoubleQuoted(std::vector<WordPart>& parts) {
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
          // Before any other character the backslash stays: "\d" keeps both characters, the d
          // being added on the next round.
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
  bool Backtick(std::vector<WordPart>& parts, bool in_quotes) {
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
        // \" loses its backslash only inside double quotes; backslashes not handled here stay in
        // the text for the inner parse.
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
    if (depth_ + nesting_ + 1 > kMaxNesting) {
      too_deep_ = true;
      return Fail();
    }
    // The shell reads backquoted text only when it runs it, and runs what it can read of it
    // (`echo a ;)` prints "a"), so a malformed inside does not make the line malformed.
    ParseOutcome sub = Parse(inner, nesting_ + depth_ + 1);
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

  // At "$". False without failing when the dollar sign is plain text.
  bool Dollar(std::vector<WordPart>& parts, bool in_quotes) {
    const char next = Peek(1);
    WordPart part;
    part.quoted = in_quotes;
    if (next == '(' && Peek(2) == '(') {
      pos_ += 3;
      part.kind = WordPart::Kind::kArithmetic;
      if (!Arithmetic(part.argument)) return false;
    } else if (next == '(') {
      pos_ += 2;
      part.kind = WordPart::Kind::kCommandSub;
      part.script = std::make_shared<Script>();
      // Counted as a level of its own, in addition to the commands and words inside it.
      if (!Enter()) return false;
      const bool ok = CompoundList(*part.script, {}) && ExpectOperator(")");
      Leave();
      if (!ok) return false;
    } else if (next == '{') {
      pos_ += 2;
      if (!BraceParameter(part)) return false;
    } else if (next == '\'' && !in_quotes) {
      pos_ += 2;
      return AnsiCString(parts);
    } else if (next == '"' && !in_quotes) {
      // The dollar sign is dropped and the rest is read as an ordinary double-quoted string.
      pos_ += 2;
      return DoubleQuoted(parts);
    } else if (IsNameStart(next)) {
      pos_ += 1;
      const std::size_t start = pos_;
      while (!AtEnd() && IsNameChar(Peek())) ++pos_;
      part.kind = WordPart::Kind::kParameter;
      part.text = std::string(src_.substr(start, pos_ - start));
    } else if (IsDigit(next) || next == '@' || next == '*' || next == '#' || next == '?' ||
               next == '-' || next == '$' || next == '!') {
      part.kind = WordPart::Kind::kParameter;
      part.text = std::string(1, next);
      pos_ += 2;
    } else {
      return false;
    }
    parts.push_back(std::move(part));
    return true;
  }

  // After "$((": up to the matching "))".
  bool Arithmetic(std::vector<WordPart>& parts) {
    int depth = 0;
    while (true) {
      if (AtEnd()) return Fail();
      const char c = Peek();
      if (c == ')' && depth == 0) {
        if (Peek(1) != ')') return Fail();
        pos_ += 2;
        return true;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (c == '$') {
        // A plain dollar sign falls through and is added below like any other character.
        if (Dollar(parts, true)) continue;
        if (failed_) return false;
      } else if (c == '`') {
        if (!Backtick(parts, true)) return false;
        continue;
      }
      AppendLiteral(parts, src_.substr(pos_, 1), true);
      ++pos_;
    }
  }

  // After "${": name, operator and the operator's word, up to the matching "}".
  bool BraceParameter(WordPart& part) {
    part.kind = WordPart::Kind::kParameter;
    // ${#x} asks for a length, but ${#} and forms such as ${#:-w} use # as the parameter itself,
    // so the next character decides.
    if (Peek() == '#' && Peek(1) != '}' && Peek(1) != ':' && Peek(1) != '-' &&
        Peek(1) != '=' && Peek(1) != '+' && Peek(1) != '?') {
      part.op = "len";
      ++pos_;
    } else if (Peek() == '!') {
      part.op = "other";  // bash's indirection
      ++pos_;
    }
    const std::size_t start = pos_;
    if (IsNameStart(Peek())) {
      while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    } else if (IsDigit(Peek())) {
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    } else if (std::string_view("@*#?-$!0").find(Peek()) != std::string_view::npos && !AtEnd()) {
      ++pos_;
    } else {
      part.op = "other";  // a bad substitution fails only when it runs; read on to the "}"
    }
    part.text = std::string(src_.substr(start, pos_ - start));
    if (Peek() == '}') {
      ++pos_;
      return true;
    }
    if (part.op.empty()) {
      static constexpr std::array<std::string_view, 12> kOps = {
          ":-", ":=", ":+", ":?", "-", "=", "+", "?", "##", "#", "%%", "%"};
      // Stays in force when no listed operator matches; ${x/a/b} then has the argument /a/b, with
      // its leading slash.
      part.op = "other";
      for (std::string_view op : kOps) {
        if (src_.substr(pos_).starts_with(op)) {
          // The doubled forms are folded into the single ones, so whether the shortest or longest
          // match is removed is not recorded.
          part.op = std::string(op == "##" ? "#" : op == "%%" ? "%" : op);
          pos_ += op.size();
          break;
        }
      }
    }
    // The operator's word: like a double-quoted text that also honours quotes, ended by "}".
    while (true) {
      if (AtEnd()) return Fail();
      const char c = Peek();
      if (c == '}') {
        ++pos_;
        return true;
      }
      if (c == '\\' && pos_ + 1 < src_.size()) {
        if (Peek(1) != '\n') AppendLiteral(part.argument, src_.substr(pos_ + 1, 1), true);
        pos_ += 2;
      } else if (c == '\'' && !part.quoted) {
        const std::size_t end = src_.find('\'', pos_ + 1);
        if (end == std::string_view::npos) return Fail();
        AppendLiteral(part.argument, src_.substr(pos_ + 1, end - pos_ - 1), true);
        pos_ = end + 1;
      } else if (c == '"') {
        ++pos_;
        if (!DoubleQuoted(part.argument)) return false;
      } else if (c == '`') {
        if (!Backtick(part.argument, true)) return false;
      } else if (c == '$') {
        // A nested ${...} consumes its own closing brace, so in ${a:-${b}} only the last brace
        // ends this word.
        if (!Dollar(part.argument, part.quoted)) {
          if (failed_) return false;
          AppendLiteral(part.argument, "$", part.quoted);
          ++pos_;
        }
      } else {
        AppendLiteral(part.argument, src_.substr(pos_, 1), part.quoted);
        ++pos_;
      }
    }
  }

  // After "$'": bash's escapes decoded into quoted text.
  bool AnsiCString(std::vector<WordPart>& parts) {
    std::string out;
    while (true) {
      if (AtEnd()) return Fail();
      const char c = Peek();
      if (c == '\'') {
        ++pos_;
        break;
      }
      if (c != '\\' || pos_ + 1 >= src_.size()) {
        out.push_back(c);
        ++pos_;
        continue;
      }
      const char e = Peek(1);
      pos_ += 2;
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'v': out.push_back('\v'); break;
        case 'e': case 'E': out.push_back('\x1b'); break;
        case 'x': {
          int value = 0, digits = 0;
          while (digits < 2 && !AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) {
            const char h = Peek();
            value = value * 16 + (IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++pos_;
            ++digits;
          }
          // Without a hex digit the two characters stay as written.
          if (digits == 0) {
            out += "\\x";
          } else {
            out.push_back(static_cast<char>(value));
          }
          break;
        }
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
          // The digit in e is the first of at most three: \101 gives 1, 8, 65. The mask keeps one
          // byte, so \777, which is 511, becomes 255.
          int value = e - '0', digits = 1;
          while (digits < 3 && !AtEnd() && Peek() >= '0' && Peek() <= '7') {
            value = value * 8 + (Peek() - '0');
            ++pos_;
            ++digits;
          }
          out.push_back(static_cast<char>(value & 0xff));
          break;
        }
        case '\\': case '\'': case '"': case '?': out.push_back(e); break;
        // An unknown escape keeps its backslash.
        default:
          out.push_back('\\');
          out.push_back(e);
      }
    }
    AppendLiteral(parts, out, true);
    return true;
  }

  // Borrowed, not copied: the text must outlive the parser, which is why callers hold cut-out
  // strings in locals while an inner parser reads them.
  std::string_view src_;
  std::size_t pos_ = 0;
  // Depth at which this text stood in the enclosing one; depth_ counts from there, and their sum
  // is held against kMaxNesting.
  int nesting_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  bool too_deep_ = false;
  bool salvage_ = true;
  // Meaningful only after a failure on the current line.
  std::size_t error_pos_ = 0;
  // Here-documents named since the last line break, in order, still waiting for their bodies.
  std::vector<std::shared_ptr<Heredoc>> pending_;
};

}  // namespace

// Text cut out of another command must be passed with a nesting greater than that of its
// surroundings, or recursion through such texts would have no end. Past the limit nothing is read,
// and the result is an empty script marked too deep and incomplete.
ParseOutcome Parse(std::string_view text, int nesting) {
  if (nesting > kMaxNesting) {
    ParseOutcome refused;
    refused.complete = false;
    refused.too_deep = true;
    return refused;
  }
  Parser parser(text, nesting);
  return parser.Program();
}

}  // namespace tavelund::harness::shell
