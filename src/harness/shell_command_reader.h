// The command reader's class, shared by the files that define it (lists and simple commands in
// shell_commands.cpp, compound commands in shell_compound.cpp). Not for use elsewhere: call
// Parse() from shell_commands.h.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "harness/shell_commands.h"
#include "harness/shell_words.h"

namespace tavelund::harness::shell {

class CommandReader final : public WordReader {
 public:
  using WordReader::WordReader;

  // Every line of the text; a line the shell would refuse is marked and read around.
  ParseOutcome Program();

 protected:
  bool SubstitutionList(Script& script) override;

 private:
  // Reads a piece of a broken line on its own, without salvaging further.
  void Salvage(std::string_view piece, ParseOutcome& out);

  std::string_view Operator();
  // An unquoted reserved word at the cursor, if one stands there.
  std::string_view Reserved();
  bool Expect(std::string_view reserved);
  bool ExpectOperator(std::string_view op);
  // A line break, after which the bodies of pending here-documents follow.
  bool Newline();
  void Linebreak();
  void ReadHeredocs();

  bool Line(Script& script);
  bool AtListEnd(std::initializer_list<std::string_view> terminators);
  // A compound list ended by one of `terminators` (reserved words) or by ")" / ";;".
  bool CompoundList(Script& script, std::initializer_list<std::string_view> terminators);
  bool AndOrList(AndOr& item);
  bool PipelineOf(Pipeline& pipeline);
  bool CommandOf(Command& command);
  bool Simple(Command& command);
  bool RedirectOf(Redirect& redirect, Command& command);
  static bool IsRedirectOperator(std::string_view op);
  // Digits directly followed by < or > name the descriptor of a redirection.
  bool IoNumberAhead();
  static bool IsNameWord(const Word& word);
  bool IsAssignment(std::size_t start) const;

  // Compound commands (shell_compound.cpp).
  bool CommandBody(Command& command);
  bool IfBody(Command& command);
  bool ForBody(Command& command);
  bool CaseBody(Command& command);
  // After `name` (and after "function name" in bash): "()" then a compound command.
  bool FunctionBody(Command& command, bool keyword);

  bool salvage_ = true;
  std::vector<std::shared_ptr<Heredoc>> pending_;
};

}  // namespace tavelund::harness::shell
