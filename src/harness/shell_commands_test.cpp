/*
 * Checks the trees that Parse() builds and, in the WordReaderTest cases, the word reader beneath
 * it. Those cases make a CommandReader directly, since it inherits the word-reading methods, and
 * run the result through ExpandWord() to compare fields instead of parts. Text() and CommandAt()
 * pick out of a tree what the checks compare.
 */
#include "harness/shell_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "harness/shell_command_reader.h"
#include "harness/shell_expand.h"

namespace tavelund::harness::shell {
namespace {

std::string Text(const Word& word) {
  std::string out;
  for (const WordPart& part : word.parts) {
    if (part.kind == WordPart::Kind::kLiteral) out += part.text;
  }
  return out;
}

// Looks at the first pipeline of the item only. at() throws on a bad index, so a tree of the wrong
// shape fails the test instead of reading out of bounds. The reference lives only as long as the
// script.
const Command& CommandAt(const Script& script, std::size_t item, std::size_t command) {
  return script.items.at(item).pipelines.at(0).commands.at(command);
}

// A bash `function` that turns out to be a plain word after a line break once left a null
// here-document behind; its body must go to the command that named it.
TEST(ParseTest, HereDocumentsSurviveAFunctionAttemptThatFails) {
  const ParseOutcome parsed = Parse("ls <<E | function g\nbody\nE\necho after");
  ASSERT_EQ(parsed.script.items.size(), 2u);
  const Command& ls = CommandAt(parsed.script, 0, 0);
  ASSERT_EQ(ls.redirects.size(), 1u);
  ASSERT_TRUE(ls.redirects[0].heredoc);
  EXPECT_EQ(Text(ls.redirects[0].heredoc->body), "body\n");
  const Command& word = CommandAt(parsed.script, 0, 1);
  EXPECT_EQ(word.kind, Command::Kind::kSimple);
  ASSERT_EQ(word.words.size(), 2u);
  EXPECT_TRUE(word.words[0].IsPlain("function"));
  EXPECT_TRUE(CommandAt(parsed.script, 1, 0).words[0].IsPlain("echo"));
}

TEST(ParseTest, HereDocumentsInFunctionsPipelinesAndSubstitutions) {
  // The first line queues A, then B. A's body is the tabbed `one`, up to the line `A`; the next
  // line loses its tab, equals `B` and ends the second body at once, which leaves it empty.
  const ParseOutcome parsed =
      Parse("f() { cat <<A; }; cat <<-B | sh\n\tone\nA\n\tB\nx=$(cat <<C\nrm\nC\n)");
  EXPECT_TRUE(parsed.complete);
  ASSERT_EQ(parsed.script.items.size(), 3u);
  const Command& second = CommandAt(parsed.script, 1, 0);
  ASSERT_TRUE(second.redirects.at(0).heredoc);
  // The function's here-document is read first: its body ends at "A".
  EXPECT_EQ(Text(second.redirects[0].heredoc->body), "");
  const Command& assignment = CommandAt(parsed.script, 2, 0);
  ASSERT_EQ(assignment.assignments.size(), 1u);
}

// Unfinished and hostile input: never a crash, a hang or a line that hides its neighbours.
TEST(ParseTest, UnfinishedConstructsAreMarkedAndReadAround) {
  const char* const lines[] = {
      "ls <<E | function g\nE",
      "ls <<E | function\n",
      "cat <<A <<B | function f\nA\nfunction g\nB\n",
      "function f { cat <<E\n",
      "function",
      "function f(",
      "cat <<",
      "cat <<'E",
      "echo $(",
      "echo `",
      "echo ${x",
      "echo ${x:-$(",
      "echo $((1+",
      "echo \"$(cat <<E\nx\nE\n)\"",
      "case x in (a|b) echo;; *) rm",
      "if true; then",
      "for x in a b; do",
      "{ echo",
      "(",
      "a=$(function g\n)",
      "echo <(cat <<E\n",
      "$'\\x",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // `complete` is not checked, because some of these lines do read: a lone `function` falls back
    // to a simple command.
    const ParseOutcome parsed = Parse(line);
    EXPECT_FALSE(parsed.too_deep);
  }
  const ParseOutcome broken = Parse("echo 'open\nrm -rf x");
  EXPECT_FALSE(broken.complete);
  const ParseOutcome around = Parse("fi\nrm -rf x");
  EXPECT_FALSE(around.complete);
  ASSERT_FALSE(around.script.items.empty());
  // Pieces salvaged from the broken first line may add items of their own, so the check takes the
  // last item and not a fixed index.
  EXPECT_TRUE(CommandAt(around.script, around.script.items.size() - 1, 0).words[0].IsPlain("rm"));
}

// dash takes any command as a function's body; bash's `function` keyword wants a compound one.
TEST(ParseTest, FunctionBodiesAsEachShellReadsThem) {
  const ParseOutcome posix = Parse("f() echo hi");
  EXPECT_TRUE(posix.complete);
  EXPECT_EQ(CommandAt(posix.script, 0, 0).kind, Command::Kind::kFunction);
  const ParseOutcome keyword = Parse("function g\necho hi");
  EXPECT_TRUE(keyword.complete);
  ASSERT_EQ(keyword.script.items.size(), 2u);
  EXPECT_TRUE(CommandAt(keyword.script, 0, 0).words.at(0).IsPlain("function"));
  // The parsed tree is a temporary; it lives to the end of this statement, long enough for `kind`
  // to be read.
  EXPECT_EQ(CommandAt(Parse("function g { rm x; }").script, 0, 0).kind, Command::Kind::kFunction);
}

TEST(ParseTest, NestingPastTheLimitIsTooDeep) {
  std::string deep;
  for (int i = 0; i < kMaxNesting + 2; ++i) deep += "$(";
  EXPECT_TRUE(Parse("echo " + deep).too_deep);
  std::string backquotes = "echo ";
  // In shell a second backquote closes the first, so twelve in a row are pairs side by side and
  // not twelve levels.
  for (int i = 0; i < 12; ++i) backquotes += "`";
  EXPECT_FALSE(Parse(backquotes).too_deep);
}

// The word reader on its own: quoting, expansions and bash's $'...'.
TEST(WordReaderTest, WordsAsTheShellReadsThem) {
  struct Case {
    std::string text;
    Fields fields;  // expanded with no variables set
  };
  const Case cases[] = {
      {"a\"b\"'c'", {"abc"}},
      {"r''m", {"rm"}},
      {"\\r\\m", {"rm"}},
      {"$'\\x72\\155'", {"rm"}},
      {"\"\"", {""}},
      {"${x:-a b}", {"a", "b"}},
      {"\"${x:-a b}\"", {"a b"}},
      {"pre$'\\n'post", {"pre\npost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CommandReader reader(c.text, 0);
    Word word;
    ASSERT_TRUE(reader.WordOf(word));
    Variables vars;
    const std::vector<Fields> expanded = ExpandWord(word, vars);
    ASSERT_FALSE(expanded.empty());
    // An unset variable comes first as empty and as unknown text, and the default word is added
    // after them. For `${x:-a b}` the last alternative is therefore the default, split into `a`
    // and `b`.
    EXPECT_EQ(expanded.back(), c.fields);
  }
}

TEST(WordReaderTest, HereDocumentBodiesKeepQuotesAndFindSubstitutions) {
  CommandReader reader("it's \"$(id)\" \\$HOME\n", 0);
  const Word body = reader.HeredocBody();
  bool substitution = false;
  for (const WordPart& part : body.parts) {
    substitution = substitution || part.kind == WordPart::Kind::kCommandSub;
  }
  EXPECT_TRUE(substitution);
  EXPECT_NE(Text(body).find("it's \""), std::string::npos);
  EXPECT_NE(Text(body).find("$HOME"), std::string::npos);
}

}  // namespace
}  // namespace tavelund::harness::shell
