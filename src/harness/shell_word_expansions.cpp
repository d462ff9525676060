// The word reader's expansions: "$name", "${...}", "$(...)", "$((...))" and "$'...'", each read
// into the word's parts so that the policy sees what a command substitution runs.
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "harness/shell_commands.h"
#include "harness/shell_words.h"

namespace tavelund::harness::shell {

// At "$". False without failing when the dollar sign is plain text.
bool WordReader::Dollar(std::vector<WordPart>& parts, bool in_quotes) {
  const char next = Peek(1);
  WordPart part;
  // Set before the branches because BraceParameter reads part.quoted to decide how the operator's
  // word treats quotes.
  part.quoted = in_quotes;
  // "((" is tested before a single "(", otherwise "$((1+2))" would be read as a command
  // substitution holding a subshell. The branches that fill `part` return on failure before it is
  // pushed, so a half-read one never reaches the word.
  if (next == '(' && Peek(2) == '(') {
    pos_ += 3;
    part.kind = WordPart::Kind::kArithmetic;
    if (!Arithmetic(part.argument)) return false;
  } else if (next == '(') {
    pos_ += 2;
    part.kind = WordPart::Kind::kCommandSub;
    part.script = std::make_shared<Script>();
    if (!Enter()) return false;
    const bool ok = SubstitutionList(*part.script);
    Leave();
    if (!ok) return false;
  } else if (next == '{') {
    pos_ += 2;
    if (!BraceParameter(part)) return false;
  } else if (next == '\'' && !in_quotes) {
    pos_ += 2;
    // AnsiCString appends the decoded text as a literal itself, so no expansion part is pushed.
    // Inside double quotes this branch is not taken and the dollar sign stays plain.
    return AnsiCString(parts);
  } else if (next == '"' && !in_quotes) {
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
    // One character only: "$10" is parameter "1" followed by the literal "0", as in the shell.
    part.text = std::string(1, next);
    pos_ += 2;
  } else {
    // The cursor still stands on the "$" and failed_ is untouched; callers rely on both to add the
    // "$" as text and step over it.
    return false;
  }
  parts.push_back(std::move(part));
  return true;
}

// After "$((": up to the matching "))".
bool WordReader::Arithmetic(std::vector<WordPart>& parts) {
  // Counts parentheses opened inside the expression. In "$((1+(2)))" the inner "(" raises it to 1,
  // the first ")" brings it back to 0, and the next two close the expansion.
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
      // A successful expansion has already moved the cursor, so the loop restarts; a plain "$"
      // falls through and is added as text below.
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
bool WordReader::BraceParameter(WordPart& part) {
  part.kind = WordPart::Kind::kParameter;
  // "${#x}" gives op "len" and text "x", while "${#}" and "${#:-0}" keep "#" as the parameter
  // itself.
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
    part.op = "other";
    for (std::string_view op : kOps) {
      if (src_.substr(pos_).starts_with(op)) {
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
      // Reached only when the whole "${...}" is unquoted. Under double quotes a single quote is a
      // plain character, so "${x:-it's}" still ends at its "}".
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
bool WordReader::AnsiCString(std::vector<WordPart>& parts) {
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
        // At most two digits, so "\x414" is "A" (4 * 16 + 1 = 65) and then "4". OR with 0x20
        // lowers a letter, so "F" and "f" both count as 15.
        while (digits < 2 && !AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) {
          const char h = Peek();
          value = value * 16 + (IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++pos_;
          ++digits;
        }
        if (digits == 0) {
          out += "\\x";
        } else {
          out.push_back(static_cast<char>(value));
        }
        break;
      }
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        int value = e - '0', digits = 1;
        while (digits < 3 && !AtEnd() && Peek() >= '0' && Peek() <= '7') {
          value = value * 8 + (Peek() - '0');
          ++pos_;
          ++digits;
        }
        // Three octal digits can reach 511, so the mask keeps the low byte: "\101" gives 65,
        // "\777" gives 255.
        out.push_back(static_cast<char>(value & 0xff));
        break;
      }
      case '\\': case '\'': case '"': case '?': out.push_back(e); break;
      default:
        out.push_back('\\');
        out.push_back(e);
    }
  }
  // Added even when empty, so that "$''" still leaves a quoted part in the word.
  AppendLiteral(parts, out, true);
  return true;
}

}  // namespace tavelund::harness::shell
