// The word reader alone on arbitrary bytes: the text as one unquoted word and as the body of a
// here-document, each then expanded. No crash, bounded work, and a word read without failing
// expands to at least one list of fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "harness/shell_command_reader.h"
#include "harness/shell_expand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavelund::harness::shell;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Variables vars;
  vars.home = "/home/teacher";
  vars.assigned["IFS"] = {",", ":"};
  vars.positional = {"a", "b c"};

  CommandReader word_reader(text, 0);
  Word word;
  if (word_reader.WordOf(word) && ExpandWord(word, vars).empty()) std::abort();
  (void)ExpandJoined(word, vars);

  CommandReader body_reader(text, 0);
  const Word body = body_reader.HeredocBody();
  if (ExpandJoined(body, vars).empty()) std::abort();
  return 0;
}
