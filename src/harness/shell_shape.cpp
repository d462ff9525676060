/*
 * Decides whether a parsed line is a single plain command and, if so, yields its words.
 * OneSimpleCommand walks down the syntax tree from script to list, pipeline and command, and gives
 * up at the first level that holds more than one element or a disallowed form. The words and
 * redirections are then tested for literal text before the words are expanded.
 */
#include "harness/shell_shape.h"

#include <algorithm>

namespace tavelund::harness::shell {

namespace {

bool IsStaticWord(const Word& word) {
  return std::all_of(word.parts.begin(), word.parts.end(),
                     [](const WordPart& part) { return part.kind == WordPart::Kind::kLiteral; });
}

// A redirection that stays in the working folder: a plain relative path without "..", a
// descriptor, or a here-document without expansions.
bool StaysInFolder(const Redirect& redirect) {
  if (!IsStaticWord(redirect.target)) return false;
  // Comes before the path tests because the target of a here-document is its delimiter, not a
  // file.
  if (redirect.heredoc) return redirect.heredoc->quoted || IsStaticWord(redirect.heredoc->body);
  std::string target;
  // The parts are joined before the path is tested, so a ".." pieced together from quoted and
  // unquoted text is still seen.
  for (const WordPart& part : redirect.target.parts) target += part.text;
  if (redirect.op == "<<<") return true;
  if (redirect.op == "<&" || redirect.op == ">&") {
    return target == "-" || std::all_of(target.begin(), target.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  if (target == "/dev/null") return true;
  if (target.empty() || target[0] == '/' || target[0] == '~') return false;
  std::size_t start = 0;
  while (start <= target.size()) {
    std::size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    // Whole segments are compared: `a/../b` is refused, while `a..b` passes.
    if (target.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool OneSimpleCommand(const ParseOutcome& parsed, Fields& argv) {
  if (!parsed.complete || parsed.script.items.size() != 1) return false;
  const AndOr& item = parsed.script.items[0];
  if (item.async || item.pipelines.size() != 1) return false;
  const Pipeline& pipeline = item.pipelines[0];
  if (pipeline.negated || pipeline.commands.size() != 1) return false;
  const Command& command = pipeline.commands[0];
  if (command.kind != Command::Kind::kSimple || command.bash_only || !command.assignments.empty() ||
      command.words.empty()) {
    return false;
  }
  if (!std::all_of(command.words.begin(), command.words.end(), IsStaticWord)) return false;
  if (!std::all_of(command.redirects.begin(), command.redirects.end(), StaysInFolder)) return false;
  // The words are all literal by now, so an empty set of variables is enough.
  const std::vector<Fields> argvs = ExpandWords(command.words, Variables{});
  if (argvs.size() != 1 || argvs[0].empty()) return false;
  // Set only on success; after a false result the caller's argv is unchanged.
  argv = argvs[0];
  return true;
}

}  // namespace tavelund::harness::shell
