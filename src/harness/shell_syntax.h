// The syntax tree of a shell command line as `/bin/sh` (and bash, for scripts handed to it) reads
// it. Only what the command policy needs is kept: words with their quoting and expansions, the
// shape of lists, pipelines and compound commands, redirections and here-documents.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelund::harness::shell {

// Nesting of substitutions, compound commands and scripts handed to a shell, beyond which a
// command is not read further (no real command comes near it).
inline constexpr int kMaxNesting = 48;

struct Script;

// One piece of a word. Literal text keeps whether it was quoted (quoted text is neither split nor
// globbed nor tilde-expanded).
struct WordPart {
  enum class Kind {
    kLiteral,     // `text`
    kParameter,   // $name, ${name...}: `text` is the name, `op` the operator, `argument` its word
    kCommandSub,  // $(...) or `...`: `script`
    kArithmetic,  // $((...)): `argument` holds the expansions inside
    kProcessSub,  // <(...) or >(...): `script`
  };
  Kind kind = Kind::kLiteral;
  std::string text;
  bool quoted = false;
  std::string op;  // parameter operator: "", ":-", "-", ":=", "=", ":+", "+", ":?", "?", "#", "%", "len", "other"
  std::vector<WordPart> argument;
  std::shared_ptr<Script> script;
};

struct Word {
  std::vector<WordPart> parts;
  // True when the word is plain unquoted text, as reserved words must be.
  bool IsPlain(std::string_view text) const;
};

// A here-document's body arrives after the line that names it, so the parser fills it in later.
struct Heredoc {
  std::string delimiter;
  bool quoted = false;      // a quoted delimiter keeps the body as it is
  bool strip_tabs = false;  // <<-
  Word body;                // read as a double-quoted word unless quoted
};

struct Redirect {
  std::string op;  // "<", ">", ">>", ">|", "<>", "<&", ">&", "<<", "<<-", "<<<", "&>", "&>>"
  Word target;     // the file, the descriptor, the here-string, or the here-document delimiter
  std::shared_ptr<Heredoc> heredoc;  // set for << and <<-
};

struct Command {
  enum class Kind { kSimple, kSubshell, kGroup, kIf, kLoop, kFor, kCase, kFunction };
  Kind kind = Kind::kSimple;
  std::vector<std::pair<std::string, Word>> assignments;  // simple commands: NAME=value prefixes
  std::vector<Word> words;  // simple: the arguments; for: the list; case: subject and patterns
  std::string name;         // for: the loop variable; function: its name
  std::vector<Redirect> redirects;
  std::vector<Script> bodies;  // compound commands: conditions and bodies in order
  bool bash_only = false;      // spelled with a construct /bin/sh reads differently (&>, |&)
};

struct Pipeline {
  bool negated = false;
  std::vector<Command> commands;
};

struct AndOr {
  std::vector<Pipeline> pipelines;  // joined by && or ||
  bool async = false;               // ended by &
};

struct Script {
  std::vector<AndOr> items;
};

}  // namespace tavelund::harness::shell
