// What the command policy knows about programs: which ones run code they are given (shells and
// interpreters), which fetch from the network or decode text, which only start another command
// (sudo, env, nice, xargs ...), and which wipe, power off or write disks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/shell_expand.h"

namespace tavelund::harness::shell {

// The program's base name: the text after the last "/".
std::string_view BaseName(std::string_view program);

bool IsShell(std::string_view base);        // sh, bash, dash, zsh, ... and PowerShell
bool IsInterpreter(std::string_view base);  // python*, node, perl, ruby, php, ...
bool IsDownloader(std::string_view base);   // curl, wget, ...
// A command that turns encoded text back into text (base64 -d, xxd -r, gunzip, rev, tr ...).
bool IsDecoder(const Fields& argv);

// Where a shell or interpreter takes the code it runs from.
struct CodeSource {
  bool from_stdin = false;             // no script named: the code is read from standard input
  std::optional<std::string> code;     // -c / -e / eval: the code itself
  std::size_t code_index = 0;          // the argument that holds it
  std::vector<std::string> arguments;  // $0, $1, ... for the code of `sh -c`
};
// For a shell, an interpreter, eval, "." or source; nullopt for any other program.
std::optional<CodeSource> CodeOf(const Fields& argv);

// A command that only starts another one. Either the rest of its arguments form that command
// (`sudo rm -rf /`), or it hands a script to a shell (`su -c '...'`, `watch '...'`).
struct Unwrapped {
  Fields command;
  std::optional<std::string> script;
  bool arguments_from_stdin = false;  // xargs: the command gets standard input as arguments
};
std::optional<Unwrapped> Unwrap(const Fields& argv);

// The dangers that do not depend on the command's neighbours. Each returns a short description
// of what was found ("poweroff"), empty when the command is not one of them.
std::string PowerOff(const Fields& argv);
std::string DiskWrite(const Fields& argv);
// True for a path that names a disk or another device a write could destroy.
bool IsRawDevice(std::string_view path);

}  // namespace tavelund::harness::shell
