/*
 * Works out, from one expanded argument list, what else that command sets going. Three functions
 * build further argument lists that can be judged like typed commands, one gives shell text that
 * has to be parsed first, and one advances the set of folders a line may be in. They share no
 * state and run nothing, so the caller must keep the folder set between commands and pass it back
 * in. An empty list from the command or code functions means nothing further was found.
 */
#include "harness/shell_follow.h"

#include <fnmatch.h>

#include <algorithm>
#include <string_view>

#include "core/strings.h"
#include "harness/shell_cautions.h"

namespace tavelund::harness::shell {

namespace {

// Old folders stay beside the new ones, so the set can double with each cd: from one folder, three
// relative moves give 2, 4, then 8. A fourth would give 16 and is cut back to 8.
constexpr std::size_t kMaxFolders = 8;

// Program names a glob in a command's name is tried against: the ones whose verdict matters.
constexpr std::string_view kGlobbedNames[] = {
    "rm",     "mv",      "find",     "tar",      "dd",      "shred",   "rsync",  "unlink",
    "sh",     "bash",    "dash",     "zsh",      "python",  "python3", "perl",   "node",
    "ruby",   "php",     "shutdown", "poweroff", "reboot",  "halt",    "init",   "systemctl",
    "mkfs",   "mke2fs",  "wipefs",   "curl",     "wget",    "base64",  "git",    "npm",
    "sudo",   "env",     "xargs",    "eval",     "cat",     "tee",     "cp",     "chmod"};

// Runs of blanks separate fields and never make empty ones: " a  b\n" gives "a" and "b". Trailing
// blanks leave i at the end, so nothing is added for them.
Fields SplitAtBlanks(std::string_view text) {
  Fields out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// The search goes on after the inserted text, so replacing "{}" by text that itself holds "{}"
// still ends. An empty `from` matches everywhere and would keep the loop going forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The code a git setting makes git run, when it is one that names a program.
std::vector<std::string> GitSettingCode(const std::string& name, const std::string& value) {
  // Git ignores case in these setting names, so only the name is lowered; the value is a command
  // and keeps its case.
  const std::string key = core::ToLowerAscii(name);
  // An alias runs shell code only when its value starts with "!": "!rm x" gives "rm x", while "log
  // -1" is another git command and gives nothing.
  if (key.starts_with("alias.")) {
    if (value.starts_with("!")) return {value.substr(1)};
    return {};
  }
  const bool names_program =
      key == "core.pager" || key == "core.editor" || key == "core.sshcommand" ||
      key == "core.fsmonitor" || key == "diff.external" || key == "sequence.editor" ||
      key == "core.askpass" || key.starts_with("pager.") ||
      (key.starts_with("filter.") &&
       (key.ends_with(".clean") || key.ends_with(".smudge") || key.ends_with(".process"))) ||
      (key.starts_with("credential.") && value.starts_with("!"));
  if (!names_program) return {};
  return {value.starts_with("!") ? value.substr(1) : value};
}

}  // namespace

// Matches against bare names and puts the plain name in argv[0], the arguments unchanged. "*sh"
// gives four commands: sh, bash, dash and zsh.
std::vector<Fields> GlobbedCommands(const Fields& argv) {
  std::vector<Fields> out;
  if (argv.empty()) return out;
  const std::string pattern(BaseName(argv[0]));
  // An unknown part is a NUL, which would end the pattern early in fnmatch, so such a name is not
  // matched at all.
  if (pattern.find_first_of("*?[") == std::string::npos || HasUnknown(pattern)) return out;
  for (std::string_view name : kGlobbedNames) {
    if (fnmatch(pattern.c_str(), std::string(name).c_str(), 0) != 0) continue;
    Fields named = argv;
    named[0] = std::string(name);
    out.push_back(std::move(named));
  }
  return out;
}

std::vector<Fields> XargsCommands(const Fields& xargs, const Unwrapped& inner,
                                  const std::vector<std::string>& texts) {
  std::vector<Fields> out;
  if (!inner.arguments_from_stdin) return out;
  std::string replace;
  // "-I X" takes the next argument and "-IX" the rest of the same one; "-i" and "--replace" alone
  // mean "{}". The last one met wins.
  for (std::size_t i = 1; i < xargs.size(); ++i) {
    if (xargs[i] == "-I" && i + 1 < xargs.size()) replace = xargs[i + 1];
    if (xargs[i].starts_with("-I") && xargs[i].size() > 2) replace = xargs[i].substr(2);
    if (xargs[i] == "-i" || xargs[i] == "--replace") replace = "{}";
  }
  std::vector<std::string> inputs = texts;
  // The mark is no blank, so it survives the split as one argument that HasUnknown recognises.
  if (inputs.empty()) inputs.push_back(std::string(1, kUnknown));
  for (const std::string& text : inputs) {
    Fields command = inner.command;
    // Without a replace string "a b" becomes two arguments at the end; with one, the whole text
    // takes its place inside the arguments and nothing is appended.
    if (replace.empty()) {
      for (std::string& field : SplitAtBlanks(text)) command.push_back(std::move(field));
    } else {
      for (std::string& arg : command) ReplaceAll(arg, replace, text);
    }
    out.push_back(std::move(command));
    if (out.size() >= kMaxAlternatives) break;
  }
  return out;
}

// Two start points and one -exec give two commands: "find a b -exec rm {} ;" yields "rm a" and "rm
// b". The cap counts across all the -exec actions together.
std::vector<Fields> FindExecCommands(const Fields& find) {
  std::vector<Fields> out;
  Fields starts;
  for (std::size_t i = 1; i < find.size(); ++i) {
    if (find[i] == "-H" || find[i] == "-L" || find[i] == "-P") continue;
    if (find[i].starts_with("-") || find[i] == "(" || find[i] == "!") break;
    starts.push_back(find[i]);
  }
  if (starts.empty()) starts.push_back(".");
  for (std::size_t i = 1; i < find.size(); ++i) {
    if (find[i] != "-exec" && find[i] != "-execdir" && find[i] != "-ok" && find[i] != "-okdir") {
      continue;
    }
    Fields command;
    // Stops on the terminator, which the outer loop then steps over, so a later -exec of the same
    // find is still seen.
    for (++i; i < find.size() && find[i] != ";" && find[i] != "+"; ++i) command.push_back(find[i]);
    for (const std::string& start : starts) {
      Fields found = command;
      for (std::string& arg : found) ReplaceAll(arg, "{}", start);
      out.push_back(std::move(found));
      if (out.size() >= kMaxAlternatives) return out;
    }
  }
  return out;
}

Folders FoldersAfterCd(const Fields& cd, const Folders& folders, const std::string& home) {
  std::size_t i = 1;
  while (i < cd.size() && cd[i].starts_with("-") && cd[i] != "-") ++i;
  std::string target = i < cd.size() ? cd[i] : home;
  // An empty target stands for a folder that cannot be told: "cd -" depends on an earlier move,
  // and an unknown part may be anything.
  if (target == "-" || HasUnknown(target)) target.clear();
  Folders next = folders;
  // Reads the old set while `next` grows; pushing into the vector being walked would invalidate
  // the loop. A relative target from an unknown folder stays unknown, and so does "~name", which
  // no branch resolves.
  for (const std::string& folder : folders) {
    std::string resolved;
    if (!target.empty() && target[0] == '~' && (target.size() == 1 || target[1] == '/')) {
      resolved = CleanAbsolute(home + target.substr(1));
    } else if (!target.empty() && target[0] == '/') {
      resolved = CleanAbsolute(target);
    } else if (!target.empty() && !folder.empty() && target[0] != '~') {
      resolved = CleanAbsolute(folder + "/" + target);
    }
    if (std::find(next.begin(), next.end(), resolved) == next.end()) next.push_back(resolved);
  }
  if (next.size() > kMaxFolders) {
    next.resize(kMaxFolders);
    next.back().clear();  // too many to follow: one of them stands for "unknown"
  }
  return next;
}

std::vector<std::string> CodeKeptForLater(const Fields& argv) {
  std::vector<std::string> out;
  if (argv.empty()) return out;
  const std::string_view base = BaseName(argv[0]);
  auto add = [&](std::vector<std::string> code) {
    out.insert(out.end(), code.begin(), code.end());
  };
  if (base == "alias") {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      const std::size_t eq = argv[i].find('=');
      if (eq != std::string::npos) out.push_back(argv[i].substr(eq + 1));
    }
  } else if (base == "trap" && argv.size() > 2) {
    out.push_back(argv[1]);
  } else if (core::ToLowerAscii(base) == "git") {
    std::size_t i = 1;
    // "-c" takes its setting by moving i itself; the bound i + 1 guarantees that the argument is
    // there. The loop leaves i at the subcommand.
    for (; i + 1 < argv.size() && argv[i].starts_with("-"); ++i) {
      if (argv[i] != "-c") continue;
      const std::string& setting = argv[++i];
      const std::size_t eq = setting.find('=');
      if (eq != std::string::npos) add(GitSettingCode(setting.substr(0, eq), setting.substr(eq + 1)));
    }
    // git config KEY VALUE: the program runs at the next git command of the line or later.
    if (i + 2 < argv.size() && argv[i] == "config") {
      // Options such as --global may stand between "config" and the key.
      std::size_t k = i + 1;
      while (k < argv.size() && argv[k].starts_with("-")) ++k;
      if (k + 1 < argv.size()) add(GitSettingCode(argv[k], argv[k + 1]));
    }
  } else {
    add(StoredScripts(argv));
  }
  return out;
}

}  // namespace tavelund::harness::shell
