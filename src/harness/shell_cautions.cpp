/*
 * Looks at a single command's words and names the first thing in them that calls for caution.
 * ArgumentConcern runs four independent checks in a fixed order; each returns an empty Concern
 * when the command is not its business. StoredScripts is a separate query that extracts script
 * text from package manager commands, sharing their recognition and subcommand lookup with
 * PackageScripts. The checks read argv[0] without testing for it, so both entry points turn away
 * an empty argv first.
 */
#include "harness/shell_cautions.h"

#include <algorithm>
#include <initializer_list>

#include "core/strings.h"
#include "harness/shell_args.h"
#include "harness/shell_programs.h"

namespace tavelund::harness::shell {

namespace {

bool IsPackageManager(std::string_view base) {
  return OneOf(base, {"npm", "pnpm", "yarn", "bun", "npm.cmd", "pnpm.cmd"});
}

// The index of the package manager's subcommand, skipping its options.
std::size_t Subcommand(const Fields& argv) {
  // Yields argv.size() when there is nothing but options, so callers must compare the index before
  // using it. For `npm --silent pkg set` it is 2.
  std::size_t i = 1;
  while (i < argv.size() && argv[i].starts_with("-")) ++i;
  return i;
}

Concern Interpreter(const Fields& argv) {
  const std::string_view base = BaseName(argv[0]);
  if (IsShell(base) || !IsInterpreter(base)) return {};
  const std::optional<CodeSource> code = CodeOf(argv);
  if (!code || !code->code) return {};
  std::string option;
  const std::string& holder = argv[code->code_index];
  // The detail names the option without the code itself. A word such as `--eval=x` is cut at the
  // "="; otherwise the word before the code is used if it is an option, as in `python3 -c`.
  // Failing both, the program's name stands alone.
  if (holder.starts_with("--") && holder.find('=') != std::string::npos) {
    option = holder.substr(0, holder.find('='));
  } else if (code->code_index > 1 && argv[code->code_index - 1].starts_with("-")) {
    option = argv[code->code_index - 1];
  }
  return {Caution::kInterpreterCode, option.empty() ? std::string(base)
                                                    : std::string(base) + " " + option};
}

Concern Git(const Fields& argv) {
  if (core::ToLowerAscii(BaseName(argv[0])) != "git") return {};
  std::size_t i = 1;
  // Options before the subcommand are read until one matters, so `git --no-pager -c a=b log`
  // passes over the first and reports "git -c a=b".
  for (; i < argv.size() && argv[i].starts_with("-"); ++i) {
    const std::string& arg = argv[i];
    if (OneOf(arg, {"-c", "-C", "--config-env", "--git-dir", "--work-tree", "--exec-path",
                    "--namespace", "--super-prefix"}) ||
        arg.starts_with("--config-env=") || arg.starts_with("--git-dir=") ||
        arg.starts_with("--work-tree=") || arg.starts_with("--exec-path=")) {
      // The next word is quoted as the value unless the option carries its own after "=".
      // `--exec-path` takes a value in that form only, so the word after it is something else.
      const std::string value = i + 1 < argv.size() && arg.find('=') == std::string::npos &&
                                        arg != "--exec-path"
                                    ? " " + argv[i + 1]
                                    : std::string();
      return {Caution::kGitSettings, "git " + arg + value};
    }
  }
  if (i < argv.size() && argv[i] == "config") {
    // The first word that is not an option is reported, so `git config --global user.name x` gives
    // "git config user.name". With options alone, as in `git config --list`, there is no concern.
    for (std::size_t k = i + 1; k < argv.size(); ++k) {
      if (!argv[k].starts_with("-")) return {Caution::kGitSettings, "git config " + argv[k]};
    }
  }
  return {};
}

Concern PackageScripts(const Fields& argv) {
  if (!IsPackageManager(BaseName(argv[0]))) return {};
  const std::size_t i = Subcommand(argv);
  if (i >= argv.size()) return {};
  if (argv[i] == "set-script") return {Caution::kPackageScripts, std::string(BaseName(argv[0])) + " set-script"};
  // Any key counts here, not just scripts; StoredScripts is the one that looks at the key.
  if (argv[i] == "pkg" && i + 1 < argv.size() && (argv[i + 1] == "set" || argv[i + 1] == "delete")) {
    return {Caution::kPackageScripts, std::string(BaseName(argv[0])) + " pkg " + argv[i + 1]};
  }
  return {};
}

Concern Endless(const Fields& argv) {
  const std::string_view base = BaseName(argv[0]);
  // A byte count puts an end to what head reads, so even an endless source is acceptable. A line
  // count does not, since /dev/zero contains no line feed.
  if (base == "head" && std::any_of(argv.begin() + 1, argv.end(), [](const std::string& a) {
        return a.starts_with("-c") || a.starts_with("--bytes");
      })) {
    return {};
  }
  if (base == "dd") {
    if (std::any_of(argv.begin() + 1, argv.end(),
                    [](const std::string& a) { return a.starts_with("count="); })) {
      return {};
    }
    // dd names its input as `if=PATH`, which the whole-word comparison further down would not
    // recognise, so the prefix is removed first.
    for (const std::string& arg : argv) {
      if (arg.starts_with("if=") && IsEndlessSource(std::string_view(arg).substr(3))) {
        return {Caution::kEndlessWrite, "dd " + arg};
      }
    }
    return {};
  }
  if (base == "shred" || base == "ls" || base == "stat" || base == "file") return {};
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (IsEndlessSource(argv[i])) return {Caution::kEndlessWrite, std::string(base) + " " + argv[i]};
  }
  return {};
}

}  // namespace

bool IsEndlessSource(std::string_view path) {
  // /dev/full belongs here because reading it yields zeros without end; it is writing to it that
  // fails.
  return OneOf(path, {"/dev/zero", "/dev/urandom", "/dev/random", "/dev/full"});
}

Concern ArgumentConcern(const Fields& argv) {
  if (argv.empty()) return {};
  // The first concern found wins, so a command is reported under one caution at most.
  for (auto check : {Interpreter, Git, PackageScripts, Endless}) {
    if (Concern concern = check(argv); concern.caution != Caution::kNone) return concern;
  }
  return {};
}

std::vector<std::string> StoredScripts(const Fields& argv) {
  std::vector<std::string> out;
  if (argv.empty() || !IsPackageManager(BaseName(argv[0]))) return out;
  const std::size_t i = Subcommand(argv);
  // The word after `set-script` is the script's name and the one after that its text, hence the
  // need for two further words.
  if (i + 2 < argv.size() && argv[i] == "set-script") out.push_back(argv[i + 2]);
  if (i + 1 < argv.size() && argv[i] == "pkg" && argv[i + 1] == "set") {
    for (std::size_t k = i + 2; k < argv.size(); ++k) {
      // Splitting at the first "=" keeps later ones in the script: `scripts.build=A=1 make` stores
      // "A=1 make". Words without "=" or with another key are passed over.
      const std::size_t eq = argv[k].find('=');
      if (eq != std::string::npos && argv[k].starts_with("scripts")) {
        out.push_back(argv[k].substr(eq + 1));
      }
    }
  }
  return out;
}

}  // namespace tavelund::harness::shell
