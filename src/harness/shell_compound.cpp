/*
 * Reads the commands that contain other commands, and decides for each command whether it is one
 * of them. CommandBody() looks at the token under the cursor, steps over the opening word and
 * hands over to a body reader, which fills the Command's kind, words and bodies. The bodies are
 * read by CompoundList(), which leads back to CommandBody() for nested commands. A false result
 * means the line failed, except that a failed `function` attempt is undone and read again as a
 * simple command.
 */
#include "harness/shell_command_reader.h"

#include <string>
#include <utility>

namespace tavelund::harness::shell {

bool CommandReader::CommandBody(Command& command) {
  const std::string_view word = Reserved();
  const std::string_view op = Operator();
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
    // `}` closes the group only where a command could start. In `{ echo }` it is an argument of
    // echo, and the group stays open.
    if (!CompoundList(command.bodies.back(), {"}"}) || !Expect("}")) return false;
  } else if (word == "if") {
    pos_ += 2;
    if (!IfBody(command)) return false;
  } else if (word == "while" || word == "until") {
    pos_ += word.size();
    command.kind = Command::Kind::kLoop;
    // bodies[0] is the condition and bodies[1] the loop's commands. `while` and `until` give the
    // same kind, so the tree does not tell them apart.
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
    // ReadHeredocs() empties pending_, so a copy is needed to put the queue back. The copy shares
    // the Heredoc objects with the redirects already in the tree.
    const std::vector<std::shared_ptr<Heredoc>> pending = pending_;
    pos_ += 8;
    Command attempt;
    if (FunctionBody(attempt, true)) {
      command = std::move(attempt);
    } else {
      if (too_deep_) return false;
      pos_ = saved;
      failed_ = false;
      pending_ = pending;
      // Bodies read during the attempt are cleared, because a quoted body is appended to what is
      // there and would otherwise hold its text twice.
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

// Bodies alternate between condition and commands, with an `else` part last. `if a; then b; elif
// c; then d; else e; fi` gives five, so an odd count means there is an `else`.
bool CommandReader::IfBody(Command& command) {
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

bool CommandReader::ForBody(Command& command) {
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
      // Only a line break or `;` ends the word list: in `for x in a do`, `do` is one more word,
      // and the loop then fails for want of a separator.
      if (AtEnd() || Peek() == '\n' || Peek() == ';') break;
      if (!IsWordStart()) return Fail();
      Word word;
      if (!WordOf(word)) return false;
      command.words.push_back(std::move(word));
    }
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

// words holds the subject and then the patterns of the clauses in one run, while bodies gets one
// entry per clause. `case $x in a|b) p;; c) q;; esac` gives words $x, a, b, c and two bodies, so a
// pattern's index does not lead to its body.
bool CommandReader::CaseBody(Command& command) {
  command.kind = Command::Kind::kCase;
  SkipBlanks();
  Word subject;
  if (!IsWordStart() || !WordOf(subject)) return Fail();
  command.words.push_back(std::move(subject));
  Linebreak();
  if (!Expect("in")) return false;
  while (true) {
    Linebreak();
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
    Linebreak();
    return Expect("esac");
  }
}

bool CommandReader::FunctionBody(Command& command, bool keyword) {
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
  Linebreak();
  // bash wants a compound command after `function name`; when none follows, the line is read
  // as /bin/sh reads it, where "function" is a plain word. (dash takes any command after "()".)
  const std::string_view word = Reserved();
  if (keyword && Operator() != "(" && word != "{" && word != "if" && word != "while" &&
      word != "until" && word != "for" && word != "case") {
    return Fail();
  }
  Command body;
  if (!CommandOf(body)) return false;
  // Wraps the single command in a script of one item and one pipeline, so that code walking bodies
  // finds the same shape as in other compound commands.
  command.bodies.emplace_back();
  command.bodies.back().items.emplace_back();
  command.bodies.back().items.back().pipelines.emplace_back();
  command.bodies.back().items.back().pipelines.back().commands.push_back(std::move(body));
  return true;
}

}  // namespace tavelund::harness::shell
