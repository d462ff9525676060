/*
 * Builds a syntax tree from shell text by recursive descent over one cursor, pos_. Program() takes
 * the text a line at a time and goes down through Line(), AndOrList(), PipelineOf() and
 * CommandOf() to a simple or compound command; the lists inside compound commands come back in
 * through CompoundList(). Operator() and Reserved() skip blanks and look at the next token without
 * taking it, so callers move pos_ themselves. RedirectOf() queues here-documents in pending_, and
 * Newline() reads their bodies when it crosses a line break, so breaks between commands must be
 * taken through it.
 */
#include "harness/shell_command_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace tavelund::harness::shell {

namespace {

constexpr std::array<std::string_view, 17> kReservedWords = {
    "if", "then", "else", "elif", "fi",    "do",       "done", "case", "esac",
    "while", "until", "for", "in", "{", "}", "!", "function"};

// Operators, longest first so that a prefix never wins.
constexpr std::array<std::string_view, 20> kOperators = {
    ";;&", "<<-", "<<<", "&>>", "&&", "||", ";;", ";&", "<<", ">>", "<&", ">&", "<>", ">|", "|&",
    "&>", "|", "&", ";", "<"};

}  // namespace

ParseOutcome CommandReader::Program() {
  ParseOutcome out;
  while (true) {
    failed_ = false;
    // Line() stops in front of its line break, so the break is taken here, and with it the bodies
    // of here-documents the last line named. line_start is set afterwards, which keeps those
    // bodies out of a salvage.
    Linebreak();
    const std::size_t line_start = pos_;
    if (AtEnd()) break;
    if (!Line(out.script)) {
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
        // Clamped to lie between line_start and the line break, so that neither piece gets a
        // negative length. For a line from offset 0 to a break at 12 with the error at 5, the
        // pieces are 0 to 4 and 6 to 11; the character at the error is dropped.
        const std::size_t error = std::min(std::max(error_pos_, line_start), next);
        Salvage(src_.substr(line_start, error - line_start), out);
        if (error + 1 < next) Salvage(src_.substr(error + 1, next - error - 1), out);
      }
      // Here-documents queued by the broken line must not swallow the lines after it as their
      // bodies.
      pending_.clear();
      pos_ = std::min(next + 1, src_.size());
    }
  }
  return out;
}

// With salvage_ off, the second reader skips a piece's broken line instead of cutting it up
// further. The piece's own `complete` is dropped because Program() has already cleared it in
// `out`.
void CommandReader::Salvage(std::string_view piece, ParseOutcome& out) {
  if (piece.empty()) return;
  CommandReader parser(piece, nesting_);
  parser.salvage_ = false;
  ParseOutcome part = parser.Program();
  if (part.too_deep) out.too_deep = true;
  for (AndOr& item : part.script.items) out.script.items.push_back(std::move(item));
}

std::string_view CommandReader::Operator() {
  SkipBlanks();
  if (AtEnd()) return {};
  const std::string_view rest = src_.substr(pos_);
  for (std::string_view op : kOperators) {
    if (rest.starts_with(op)) return op;
  }
  if (rest[0] == '>' || rest[0] == '(' || rest[0] == ')') return rest.substr(0, 1);
  return {};
}

std::string_view CommandReader::Reserved() {
  SkipBlanks();
  std::size_t end = pos_;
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

bool CommandReader::Expect(std::string_view reserved) {
  if (Reserved() != reserved) return Fail();
  pos_ += reserved.size();
  return true;
}

bool CommandReader::ExpectOperator(std::string_view op) {
  if (Operator() != op) return Fail();
  pos_ += op.size();
  return true;
}

bool CommandReader::Newline() {
  SkipBlanks();
  if (Peek() != '\n') return false;
  ++pos_;
  ReadHeredocs();
  return true;
}

void CommandReader::Linebreak() {
  while (Newline()) {
  }
}

void CommandReader::ReadHeredocs() {
  std::vector<std::shared_ptr<Heredoc>> pending = std::move(pending_);
  pending_.clear();
  for (const std::shared_ptr<Heredoc>& doc : pending) {
    std::string body;
    while (!AtEnd()) {
      std::size_t end = src_.find('\n', pos_);
      if (end == std::string_view::npos) end = src_.size();
      std::string_view line = src_.substr(pos_, end - pos_);
      pos_ = std::min(end + 1, src_.size());
      if (doc->strip_tabs) {
        while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
      }
      if (line == doc->delimiter) break;
      body.append(line);
      body.push_back('\n');
    }
    if (doc->quoted) {
      AppendLiteral(doc->body.parts, body, true);
    } else {
      // An unquoted body may hold expansions, so a second reader goes over the gathered text, one
      // level deeper so that nesting through bodies counts. It keeps its own state, hence the copy
      // of too_deep() below.
      CommandReader inner(body, nesting_ + depth_ + 1);
      doc->body = inner.HeredocBody();
      if (inner.too_deep()) too_deep_ = true;
    }
  }
}

// One line of the program: a list ended by a line break or the end.
bool CommandReader::Line(Script& script) {
  while (true) {
    AndOr item;
    if (!AndOrList(item)) return false;
    const std::string_view op = Operator();
    if (op == "&" || op == ";") {
      item.async = op == "&";
      pos_ += 1;
      script.items.push_back(std::move(item));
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

// The end of the text ends a list, and so do `)` and `;;` whatever the terminators are.
// CompoundList() then succeeds, and it is the caller's check for its closing word that fails: for
// `if true; then` that is Expect("fi").
bool CommandReader::AtListEnd(std::initializer_list<std::string_view> terminators) {
  SkipBlanks();
  if (AtEnd()) return true;
  const std::string_view op = Operator();
  if (op == ")" || op == ";;" || op == ";&" || op == ";;&") return true;
  const std::string_view word = Reserved();
  return !word.empty() &&
         std::find(terminators.begin(), terminators.end(), word) != terminators.end();
}

bool CommandReader::CompoundList(Script& script, std::initializer_list<std::string_view> terminators) {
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

// Which of `&&` and `||` joined two pipelines is not recorded; the item holds just the pipelines
// in order.
bool CommandReader::AndOrList(AndOr& item) {
  while (true) {
    Pipeline pipeline;
    if (!PipelineOf(pipeline)) return false;
    item.pipelines.push_back(std::move(pipeline));
    const std::string_view op = Operator();
    if (op != "&&" && op != "||") return true;
    pos_ += 2;
    Linebreak();
  }
}

bool CommandReader::PipelineOf(Pipeline& pipeline) {
  if (Reserved() == "!") {
    pos_ += 1;
    pipeline.negated = true;
  }
  while (true) {
    Command command;
    if (!CommandOf(command)) return false;
    const std::string_view op = Operator();
    if (op == "|&") command.bash_only = true;
    pipeline.commands.push_back(std::move(command));
    if (op != "|" && op != "|&") return true;
    pos_ += op.size();
    Linebreak();
  }
}

// Commands at any level pass through here, so Enter() counts the depth. Leave() runs after a
// failure too, because Program() goes on with the same reader.
bool CommandReader::CommandOf(Command& command) {
  if (!Enter()) return false;
  const bool ok = CommandBody(command);
  Leave();
  return ok;
}

bool CommandReader::IsRedirectOperator(std::string_view op) {
  return op == "<" || op == ">" || op == ">>" || op == ">|" || op == "<>" || op == "<&" ||
         op == ">&" || op == "<<" || op == "<<-" || op == "<<<" || op == "&>" || op == "&>>";
}

// In `echo 2>f` the 2 belongs to the redirection; in `echo 2 >f` a blank follows it and 2 is a
// word. The digits are left in place for RedirectOf() to pass over.
bool CommandReader::IoNumberAhead() {
  SkipBlanks();
  std::size_t i = pos_;
  while (i < src_.size() && IsDigit(src_[i])) ++i;
  return i > pos_ && i < src_.size() && (src_[i] == '<' || src_[i] == '>');
}

bool CommandReader::RedirectOf(Redirect& redirect, Command& command) {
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
    for (const WordPart& part : redirect.target.parts) {
      if (part.kind != WordPart::Kind::kLiteral) {
        doc->quoted = true;  // "$x" as a delimiter is read literally by the shell too
        continue;
      }
      if (part.quoted) doc->quoted = true;
      doc->delimiter += part.text;
    }
    // The redirect and pending_ share one Heredoc, so the body ReadHeredocs() fills in later shows
    // up in the tree. The copy has to come before the move.
    redirect.heredoc = doc;
    pending_.push_back(std::move(doc));
  }
  return true;
}

bool CommandReader::Simple(Command& command) {
  command.kind = Command::Kind::kSimple;
  bool any = false;
  while (true) {
    SkipBlanks();
    if (AtEnd()) break;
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
    // Assignments count only before the first word: in `a=1 env b=2`, b=2 is an argument.
    if (command.words.empty() && IsAssignment(word_start)) {
      const std::size_t eq = src_.find('=', word_start);
      std::string name(src_.substr(word_start, eq - word_start));
      // The value is the word without "name=".
      Word value;
      // Reads the text after the `=` again as a word of its own. For `x="a b"` the slice is `"a
      // b"`, quotes included, ending at pos_.
      CommandReader inner(src_.substr(eq + 1, pos_ - eq - 1), nesting_ + depth_);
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
  return any ? true : Fail();
}

bool CommandReader::IsNameWord(const Word& word) {
  if (word.parts.size() != 1 || word.parts[0].kind != WordPart::Kind::kLiteral ||
      word.parts[0].quoted || word.parts[0].text.empty()) {
    return false;
  }
  // Function names in practice: letters, digits, '_', '-', '.', ':'.
  return std::all_of(word.parts[0].text.begin(), word.parts[0].text.end(), [](char c) {
    return IsNameChar(c) || c == '-' || c == '.' || c == ':';
  });
}

// Tests the source text, not the parsed word, so `x"="1` is no assignment, nor is `x+=1`, where a
// `+` follows the name. pos_ must still be at the end of the word, since an `=` beyond it does not
// count.
bool CommandReader::IsAssignment(std::size_t start) const {
  if (start >= src_.size() || !IsNameStart(src_[start])) return false;
  std::size_t i = start;
  while (i < src_.size() && IsNameChar(src_[i])) ++i;
  return i < src_.size() && src_[i] == '=' && i < pos_;
}

bool CommandReader::SubstitutionList(Script& script) {
  return CompoundList(script, {}) && ExpectOperator(")");
}

// `nesting` is the number of levels already around the text. A value of kMaxNesting is still read;
// anything above it gives an empty script at once.
ParseOutcome Parse(std::string_view text, int nesting) {
  if (nesting > kMaxNesting) {
    ParseOutcome refused;
    refused.complete = false;
    refused.too_deep = true;
    return refused;
  }
  CommandReader parser(text, nesting);
  return parser.Program();
}

}  // namespace tavelund::harness::shell
