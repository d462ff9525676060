/*
 * Works out which fields a word may become when some values are not known. A part of a word yields
 * a list of possible values, with kUnknown standing in text that cannot be told. Expand() carries
 * a set of partial results through the parts and forks each of them for each value. ExpandWord()
 * turns the outcome into field lists, ExpandJoined() into unsplit strings, and ExpandWords()
 * combines several words; an expansion's argument or pattern goes back through ExpandJoined().
 * Limits on the lists keep the work bounded, and alternatives beyond them are dropped without
 * notice.
 */
#include "harness/shell_expand.h"

#include <fnmatch.h>

#include <algorithm>

namespace tavelund::harness::shell {

namespace {

const std::string kUnknownText(1, kUnknown);

// One partial expansion: finished fields and the one being built. has_current tells an empty
// field, as from `""`, apart from no field at all.
struct State {
  Fields done;
  std::string current;
  bool has_current = false;

  bool operator==(const State&) const = default;
};

constexpr std::string_view kDefaultIfs = " \t\n";

// The default separators stay in even when IFS is assigned, and the characters of each assigned
// value are added. IFS=: gives blank, tab, newline and colon.
std::string Separators(const Variables& vars) {
  std::string out(kDefaultIfs);
  if (auto it = vars.assigned.find("IFS"); it != vars.assigned.end()) {
    for (const std::string& value : it->second) {
      for (char c : value) {
        if (c != kUnknown && out.find(c) == std::string::npos) out.push_back(c);
      }
    }
  }
  return out;
}

// Once the list is full, new values are ignored, so whatever a caller adds first is what survives.
void AddAlternative(std::vector<std::string>& values, std::string value) {
  if (values.size() >= kMaxAlternatives) return;
  if (std::find(values.begin(), values.end(), value) == values.end()) {
    values.push_back(std::move(value));
  }
}

std::string JoinPositional(const Variables& vars) {
  std::string out;
  for (const std::string& value : vars.positional) {
    if (!out.empty()) out.push_back(' ');
    out += value;
  }
  return out;
}

// What a variable the command never sets may hold: nothing, or something unknown.
std::vector<std::string> Unset() { return {"", kUnknownText}; }

// Values longer than this are not trimmed by pattern, only guessed at.
constexpr std::size_t kMaxTrimmed = 256;

// ${x%pattern} (suffix) or ${x#pattern} (prefix), shortest and longest match both, since the
// reader keeps "%%" and "##" as one operator each. Unknown text stays unknown.
std::vector<std::string> Trimmed(const std::string& value, const std::string& pattern,
                                 bool suffix) {
  // Many stars make fnmatch backtrack a great deal; no real trim needs more than a few.
  if (HasUnknown(value) || HasUnknown(pattern) || value.size() > kMaxTrimmed ||
      pattern.size() > kMaxTrimmed || std::count(pattern.begin(), pattern.end(), '*') > 3) {
    return {value, "", kUnknownText};
  }
  std::vector<std::string> out;
  auto matches = [&](std::size_t from, std::size_t count) {
    return fnmatch(pattern.c_str(), value.substr(from, count).c_str(), 0) == 0;
  };
  const std::size_t n = value.size();
  // k is the length of the piece the pattern must cover, from 0 so that an empty match counts. For
  // value `a.b.c`, pattern `.*` and suffix true, k = 2 matches `.c` and leaves `a.b`; the second
  // loop stops at k = 4, `.b.c`, and leaves `a`.
  for (std::size_t k = 0; k <= n; ++k) {  // shortest first
    if (suffix ? matches(n - k, k) : matches(0, k)) {
      AddAlternative(out, suffix ? value.substr(0, n - k) : value.substr(k));
      break;
    }
  }
  // The test comes before the decrement, so the unsigned k runs from n down to 0 without wrapping
  // inside the body.
  for (std::size_t k = n + 1; k-- > 0;) {  // then longest
    if (suffix ? matches(n - k, k) : matches(0, k)) {
      AddAlternative(out, suffix ? value.substr(0, n - k) : value.substr(k));
      break;
    }
  }
  if (out.empty()) out.push_back(value);
  return out;
}

std::vector<std::string> ParameterValues(const WordPart& part, const Variables& vars) {
  std::vector<std::string> plain;
  const std::string& name = part.text;
  if (!name.empty() && name[0] >= '1' && name[0] <= '9') {
    // Six digits at most are converted, so a very long number cannot make stoul throw for range;
    // it still lies far past a normal argument list and gives an empty value. $1 is index 0.
    const std::size_t index = std::stoul(name.substr(0, 6)) - 1;
    plain = {index < vars.positional.size() ? vars.positional[index] : ""};
  } else if (name == "0") {
    plain = {vars.zero};
  } else if (name == "@" || name == "*") {
    plain = {JoinPositional(vars)};
  } else if (name == "#") {
    plain = {std::to_string(vars.positional.size())};
  } else if (name == "?" || name == "$" || name == "!" || name == "-") {
    plain = {kUnknownText};
  } else if (auto it = vars.assigned.find(name); it != vars.assigned.end()) {
    plain = it->second;
    // The starting HOME stays possible next to the assigned values.
    if (name == "HOME") AddAlternative(plain, vars.home.empty() ? "~" : vars.home);
  } else if (name == "HOME") {
    plain = {vars.home.empty() ? "~" : vars.home};
  } else if (name == "IFS") {
    plain = {std::string(kDefaultIfs)};  // shells set it at start, whatever the environment says
  } else if (name == "PWD" && !vars.pwd.empty()) {
    plain = {vars.pwd, kUnknownText};  // a cd on the line may have moved it
  } else if (name == "PWD" || name == "OLDPWD" || name == "SHELL" || name == "PATH" ||
             name == "USER" || name == "LOGNAME") {
    plain = {kUnknownText};
  } else {
    plain = Unset();
  }

  const std::string& op = part.op;
  if (op.empty() || op == "?" || op == ":?") return plain;
  if (op == "len") return {kUnknownText};
  if (op == "#" || op == "%") {
    Word pattern{part.argument};
    const std::vector<std::string> patterns = ExpandJoined(pattern, vars);
    std::vector<std::string> out;
    for (const std::string& value : plain) {
      for (const std::string& text : patterns) {
        for (std::string& trimmed : Trimmed(value, text, op == "%")) {
          AddAlternative(out, std::move(trimmed));
        }
      }
    }
    return out;
  }
  if (op == "other") {
    std::vector<std::string> out = plain;
    for (const std::string& value : Unset()) AddAlternative(out, value);
    return out;
  }
  Word argument{part.argument};
  std::vector<std::string> alternative = ExpandJoined(argument, vars);
  if (op == "+" || op == ":+") {
    // With `+` the variable's own value is never used: the result is empty or the word.
    alternative.insert(alternative.begin(), "");
    return alternative;
  }
  // -, :-, =, := : the value, or the word when it is unset or empty.
  std::vector<std::string> out = plain;
  for (std::string& value : alternative) AddAlternative(out, std::move(value));
  return out;
}

std::vector<std::string> PartValues(const WordPart& part, const Variables& vars) {
  switch (part.kind) {
    case WordPart::Kind::kParameter:
      return ParameterValues(part, vars);
    case WordPart::Kind::kCommandSub:
      if (vars.command_output && part.script) {
        std::vector<std::string> output = vars.command_output(*part.script, vars);
        // An empty list would leave Expand() without a single state and so lose the whole word;
        // the values of an unset variable are used instead.
        if (!output.empty()) return output;
      }
      return Unset();
    case WordPart::Kind::kArithmetic:
      return {kUnknownText};
    case WordPart::Kind::kProcessSub:
      return {"/dev/fd/63"};
    case WordPart::Kind::kLiteral:
      break;
  }
  return {part.text};
}

// Takes the state by value, since each possible value forks its own copy. Unquoted text is split
// as it is added: with `x` being built, the value `a b` finishes the field `xa` and leaves `b`
// open for the next part. A run of separators counts as one, so no empty fields arise between
// them.
void AppendValue(std::vector<State>& next, State state, const std::string& value, bool quoted,
                 std::string_view separators) {
  if (quoted) {
    state.current += value;
    state.has_current = true;
    next.push_back(std::move(state));
    return;
  }
  auto is_separator = [&](char c) { return separators.find(c) != std::string_view::npos; };
  std::size_t i = 0;
  while (i < value.size()) {
    if (is_separator(value[i])) {
      if (state.has_current) state.done.push_back(std::move(state.current));
      state.current.clear();
      state.has_current = false;
      while (i < value.size() && is_separator(value[i])) ++i;
      continue;
    }
    state.current.push_back(value[i]);
    state.has_current = true;
    ++i;
  }
  next.push_back(std::move(state));
}

void Dedupe(std::vector<State>& states) {
  std::vector<State> unique;
  for (State& state : states) {
    if (unique.size() >= kMaxAlternatives) break;
    if (std::find(unique.begin(), unique.end(), state) == unique.end()) {
      unique.push_back(std::move(state));
    }
  }
  states = std::move(unique);
}

std::vector<State> Expand(const Word& word, const Variables& vars) {
  const std::string separators = Separators(vars);
  // Starts from one empty state, because later steps only extend or fork the states they find.
  std::vector<State> states(1);
  for (std::size_t p = 0; p < word.parts.size(); ++p) {
    const WordPart& part = word.parts[p];
    if (part.kind == WordPart::Kind::kLiteral) {
      std::string text = part.text;
      if (p == 0 && !part.quoted && text.starts_with('~')) {
        const std::size_t slash = text.find('/');
        // Only a bare `~` before the first slash is replaced, so `~/x` changes and `~bob/x` does
        // not.
        if (text.substr(0, slash) == "~") {
          text.replace(0, 1, vars.home.empty() ? "~" : vars.home);
        }
      }
      for (State& state : states) {
        state.current += text;
        if (part.quoted || !text.empty()) state.has_current = true;
      }
      continue;
    }
    const std::vector<std::string> values = PartValues(part, vars);
    std::vector<State> next;
    for (const State& state : states) {
      for (const std::string& value : values) {
        AppendValue(next, state, value, part.quoted, separators);
      }
    }
    states = std::move(next);
    // Done after each part and not at the end, so the set is cut back to kMaxAlternatives before
    // the next part multiplies it.
    Dedupe(states);
  }
  return states;
}

}  // namespace

bool HasUnknown(std::string_view text) { return text.find(kUnknown) != std::string_view::npos; }

void AddValue(Variables& vars, const std::string& name, std::string value) {
  std::vector<std::string>& values = vars.assigned[name];
  if (values.size() >= kMaxValuesPerVariable) return;
  if (std::find(values.begin(), values.end(), value) == values.end()) {
    values.push_back(std::move(value));
  }
}

// An alternative may have no fields: an unquoted unset `$x` gives one empty list and one list
// holding unknown text.
std::vector<Fields> ExpandWord(const Word& word, const Variables& vars) {
  std::vector<Fields> out;
  for (State& state : Expand(word, vars)) {
    if (state.has_current) state.done.push_back(std::move(state.current));
    if (std::find(out.begin(), out.end(), state.done) == out.end()) {
      out.push_back(std::move(state.done));
    }
  }
  return out;
}

std::vector<std::string> ExpandJoined(const Word& word, const Variables& vars) {
  // Assignments and here-strings are not split: read every part as quoted.
  Word quoted = word;
  for (WordPart& part : quoted.parts) part.quoted = true;
  std::vector<std::string> out;
  for (State& state : Expand(quoted, vars)) AddAlternative(out, std::move(state.current));
  if (out.empty()) out.emplace_back();
  return out;
}

std::vector<Fields> ExpandWords(const std::vector<Word>& words, const Variables& vars) {
  std::vector<std::vector<Fields>> each;
  std::size_t combinations = 1;
  for (const Word& word : words) {
    each.push_back(ExpandWord(word, vars));
    // The product is held at one above the limit, so it cannot overflow however many words there
    // are.
    combinations = std::min(combinations * each.back().size(), kMaxCombinations + 1);
  }
  std::vector<Fields> out;
  if (combinations <= kMaxCombinations) {
    out.emplace_back();
    for (const std::vector<Fields>& alternatives : each) {
      std::vector<Fields> next;
      for (const Fields& prefix : out) {
        for (const Fields& fields : alternatives) {
          Fields joined = prefix;
          joined.insert(joined.end(), fields.begin(), fields.end());
          next.push_back(std::move(joined));
        }
      }
      out = std::move(next);
    }
    return out;
  }
  std::size_t widest = 0;
  for (const std::vector<Fields>& alternatives : each) widest = std::max(widest, alternatives.size());
  // Too many combinations: list i takes alternative i of each word, or the last one of a word that
  // has fewer. With 3 and 2 alternatives the pairs are 0-0, 1-1 and 2-1. Each alternative still
  // appears, but not each pairing.
  for (std::size_t i = 0; i < widest; ++i) {
    Fields joined;
    for (const std::vector<Fields>& alternatives : each) {
      const Fields& fields = alternatives[std::min(i, alternatives.size() - 1)];
      joined.insert(joined.end(), fields.begin(), fields.end());
    }
    out.push_back(std::move(joined));
  }
  return out;
}

}  // namespace tavelund::harness::shell
