// Word expansion as the shell performs it, as far as it can be known before anything runs:
// quotes removed, tilde and variables replaced, unquoted results split into fields. What cannot
// be known (the output of a command, a variable the line never sets) is marked, and where a
// value has several possibilities (a variable set twice, a loop) each one is produced.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness/shell_syntax.h"

namespace tavelund::harness::shell {

// Stands for text that cannot be known before the command runs. A NUL never reaches the shell
// (it ends the argument), so it cannot be confused with real text.
inline constexpr char kUnknown = '\0';

// Alternatives kept per word; a command's words are combined up to kMaxCombinations.
inline constexpr std::size_t kMaxAlternatives = 16;
inline constexpr std::size_t kMaxCombinations = 64;
inline constexpr std::size_t kMaxValuesPerVariable = 8;

struct Variables {
  // Every value a name is given anywhere in the command (order of appearance, no repeats).
  std::map<std::string, std::vector<std::string>, std::less<>> assigned;
  std::vector<std::string> positional;  // $1, $2, ...
  std::string zero = "sh";              // $0
  std::string home;                     // $HOME and "~" when the line does not set HOME
  std::string pwd;                      // the folder the line starts in; empty when unknown
  // What a command substitution prints, when that can be known before it runs (echo, printf);
  // empty when it cannot. Unset: every substitution is unknown.
  std::function<std::vector<std::string>(const Script&, const Variables&)> command_output;
};

using Fields = std::vector<std::string>;

// Unquoted expansions are split at blanks and at every character any value of IFS holds, so
// that a line which changes IFS cannot join words the reader would otherwise see apart.
// The possible field lists of `word` (at least one; an unquoted empty expansion gives none).
std::vector<Fields> ExpandWord(const Word& word, const Variables& vars);

// The possible values of `word` as one text (assignments, here-strings, redirection targets).
std::vector<std::string> ExpandJoined(const Word& word, const Variables& vars);

// The possible argument lists of a command with these words: every combination while there are
// at most kMaxCombinations, else each word's alternatives taken side by side.
std::vector<Fields> ExpandWords(const std::vector<Word>& words, const Variables& vars);

bool HasUnknown(std::string_view text);

// Adds `value` to the values of `name` (bounded, no repeats).
void AddValue(Variables& vars, const std::string& name, std::string value);

}  // namespace tavelund::harness::shell
