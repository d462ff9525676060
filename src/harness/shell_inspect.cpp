#include "harness/shell_inspect.h"

#include <algorithm>
#include <optional>

#include "core/strings.h"
#include <fnmatch.h>

#include "harness/shell_cautions.h"
#include "harness/shell_output.h"
#include "harness/shell_commands.h"
#include "harness/shell_targets.h"

namespace tavelund::harness::shell {

namespace {

// Commands looked at per inspection; far above any real line, it bounds hostile ones.
constexpr int kMaxSteps = 20000;
constexpr int kMaxUnwrap = 8;
constexpr std::size_t kMaxFolders = 8;

// What a command reads on standard input, as far as its pipeline tells.
struct Stdin {
  bool download = false;
  bool decoded = false;
  bool fed = false;                // something is fed in: a pipe, a file, a here-document
  std::vector<std::string> texts;  // known text (echo, printf, here-documents)
};

// Program names a glob in a command's name is tried against: the ones whose verdict matters.
constexpr std::string_view kGlobbedNames[] = {
    "rm",     "mv",      "find",     "tar",    "dd",        "shred",   "rsync",  "unlink",
    "sh",     "bash",    "dash",     "zsh",    "python",    "python3", "perl",   "node",
    "ruby",   "php",     "shutdown", "poweroff", "reboot",  "halt",    "init",   "systemctl",
    "mkfs",   "mke2fs",  "wipefs",   "curl",   "wget",      "base64",  "git",    "npm",
    "sudo",   "env",     "xargs",    "eval",   "cat",       "tee",     "cp",     "chmod"};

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

// What the substitutions of one command hold.
struct SubstitutionFacts {
  bool download = false;
  bool decoded = false;
};

std::string Readable(std::string text) {
  std::replace(text.begin(), text.end(), kUnknown, ' ');
  return text;
}

std::string JoinFields(const Fields& argv) {
  std::string out;
  for (const std::string& field : argv) {
    if (!out.empty()) out.push_back(' ');
    for (char c : field) {
      if (c != kUnknown) out.push_back(c);
    }
  }
  return out;
}

bool IsDescriptor(const Word& word) {
  std::string text;
  for (const WordPart& part : word.parts) {
    if (part.kind != WordPart::Kind::kLiteral) return false;
    text += part.text;
  }
  return text == "-" || (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
                           return c >= '0' && c <= '9';
                         }));
}

bool IsWriteRedirect(std::string_view op) {
  return op == ">" || op == ">>" || op == ">|" || op == "<>" || op == "&>" || op == "&>>";
}

class Inspector {
 public:
  explicit Inspector(const InspectOptions& options)
      : options_(options), folders_{options.places.project_dir} {}

  const Finding& finding() const { return finding_; }
  const Concern& concern() const { return concern_; }

  // The variables a line starts with: home, and the output of echo and printf substitutions.
  Variables Fresh() {
    Variables vars;
    vars.home = options_.home;
    vars.command_output = [this](const Script& script, const Variables& outer) {
      return SubstitutionOutput(script, outer);
    };
    return vars;
  }

  // Looks at the variables a script sets, then walks every command it would run.
  void Walk(const Script& script, Variables vars, int nesting) {
    Collect(script, vars);
    Collect(script, vars);  // a second round resolves names set from other names
    if (vars.assigned.contains("IFS")) Caution(Caution::kFieldSplitting, "IFS");
    ScriptWalk(script, vars, {}, nesting);
  }

  // A script of its own: its own parse, its own variables (inherited for eval).
  void Text(std::string_view text, Variables vars, int nesting) {
    if (Done()) return;
    if (nesting > kMaxNesting) return Found(Danger::kTooComplex, "");
    std::string readable = Readable(std::string(text));
    ParseOutcome parsed = Parse(readable, nesting);
    if (parsed.too_deep) return Found(Danger::kTooComplex, "");
    Walk(parsed.script, std::move(vars), nesting);
  }

  void Collect(const Script& script, Variables& vars) {
    for (const AndOr& item : script.items) {
      for (const Pipeline& pipeline : item.pipelines) {
        for (const Command& command : pipeline.commands) CollectCommand(command, vars);
      }
    }
  }

  void ScriptWalk(const Script& script, const Variables& vars, const Stdin& stdin, int nesting) {
    for (const AndOr& item : script.items) {
      for (const Pipeline& pipeline : item.pipelines) {
        for (std::size_t i = 0; i < pipeline.commands.size() && !Done(); ++i) {
          const Stdin in = i == 0 ? stdin : Upstream(pipeline, i, vars);
          CommandWalk(pipeline.commands[i], vars, in, nesting);
        }
      }
    }
  }

 private:
  bool Done() const { return finding_.danger != Danger::kNone; }

  void Found(Danger danger, std::string detail) {
    if (Done()) return;
    finding_ = Finding{danger, std::move(detail)};
  }

  // The first doubt met is the one the teacher is told about.
  void Caution(enum Caution caution, std::string detail) {
    if (concern_.caution != Caution::kNone) return;
    concern_ = Concern{caution, Readable(std::move(detail))};
  }

  // What a substitution prints when it is one echo or printf (or cat of a here-document).
  std::vector<std::string> SubstitutionOutput(const Script& script, const Variables& vars) {
    if (++steps_ > kMaxSteps || script.items.size() != 1) return {};
    const AndOr& item = script.items[0];
    if (item.pipelines.size() != 1 || item.pipelines[0].commands.size() != 1) return {};
    std::vector<std::string> texts = KnownOutput(item.pipelines[0].commands[0], vars);
    for (std::string& text : texts) {
      while (text.ends_with('\n')) text.pop_back();  // as the shell drops them
    }
    return texts;
  }

  bool Step() {
    if (++steps_ > kMaxSteps) Found(Danger::kTooComplex, "");
    return !Done();
  }

  void CollectCommand(const Command& command, Variables& vars) {
    if (++steps_ > kMaxSteps) return;
    for (const auto& [name, value] : command.assignments) {
      for (std::string& text : ExpandJoined(value, vars)) AddValue(vars, name, std::move(text));
    }
    if (command.kind == Command::Kind::kFor) {
      for (const Fields& fields : ExpandWords(command.words, vars)) {
        for (const std::string& field : fields) AddValue(vars, command.name, field);
      }
      if (command.words.empty()) {
        for (const std::string& field : vars.positional) AddValue(vars, command.name, field);
      }
    }
    if (command.kind == Command::Kind::kSimple && !command.words.empty()) {
      for (const Fields& argv : ExpandWords(command.words, vars)) {
        if (argv.empty()) continue;
        const std::string_view base = BaseName(argv[0]);
        const bool declares =
            base == "export" || base == "readonly" || base == "local" || base == "declare" ||
            base == "typeset";
        for (std::size_t i = 1; i < argv.size(); ++i) {
          const std::string& arg = argv[i];
          const std::size_t eq = arg.find('=');
          if (declares && eq != std::string::npos && eq > 0) {
            AddValue(vars, arg.substr(0, eq), arg.substr(eq + 1));
          } else if (base == "read" && !arg.starts_with("-")) {
            AddValue(vars, arg, std::string(1, kUnknown));
          }
        }
        if (base == "set" && argv.size() > 1 && (argv[1] == "--" || !argv[1].starts_with("-"))) {
          vars.positional.assign(argv.begin() + (argv[1] == "--" ? 2 : 1), argv.end());
        }
      }
    }
    ForEachSubstitution(command, [&](const Script& script) { Collect(script, vars); });
    for (const Script& body : command.bodies) Collect(body, vars);
  }

  template <typename Visit>
  static void PartsSubstitutions(const std::vector<WordPart>& parts, Visit&& visit) {
    for (const WordPart& part : parts) {
      if (part.script) visit(*part.script);
      PartsSubstitutions(part.argument, visit);
    }
  }

  template <typename Visit>
  static void ForEachSubstitution(const Command& command, Visit&& visit) {
    for (const Word& word : command.words) PartsSubstitutions(word.parts, visit);
    for (const auto& assignment : command.assignments) PartsSubstitutions(assignment.second.parts, visit);
    for (const Redirect& redirect : command.redirects) {
      PartsSubstitutions(redirect.target.parts, visit);
      if (redirect.heredoc && !redirect.heredoc->quoted) {
        PartsSubstitutions(redirect.heredoc->body.parts, visit);
      }
    }
  }

  // Whether any command inside `command` (substitutions and wrappers included) passes `test`.
  template <typename Test>
  bool Contains(const Command& command, const Variables& vars, Test&& test, int depth = 0) {
    if (depth > kMaxNesting || ++steps_ > kMaxSteps) return false;
    bool found = false;
    if (command.kind == Command::Kind::kSimple) {
      for (const Fields& argv : ExpandWords(command.words, vars)) {
        Fields current = argv;
        for (int k = 0; k <= kMaxUnwrap && !current.empty(); ++k) {
          if (test(current)) return true;
          std::optional<Unwrapped> inner = Unwrap(current);
          if (!inner) break;
          current = inner->command;
        }
      }
    }
    auto in_script = [&](const Script& script) {
      for (const AndOr& item : script.items) {
        for (const Pipeline& pipeline : item.pipelines) {
          for (const Command& inner : pipeline.commands) {
            if (!found && Contains(inner, vars, test, depth + 1)) found = true;
          }
        }
      }
    };
    ForEachSubstitution(command, in_script);
    for (const Script& body : command.bodies) in_script(body);
    return found;
  }

  static bool Downloads(const Fields& argv) { return !argv.empty() && IsDownloader(BaseName(argv[0])); }

  // Standard input of the i-th command of a pipeline.
  Stdin Upstream(const Pipeline& pipeline, std::size_t i, const Variables& vars) {
    Stdin in;
    in.fed = true;
    for (std::size_t k = 0; k < i; ++k) {
      in.download = in.download || Contains(pipeline.commands[k], vars, Downloads);
      in.decoded = in.decoded || Contains(pipeline.commands[k], vars, IsDecoder);
    }
    in.texts = KnownOutput(pipeline.commands[i - 1], vars);
    return in;
  }

  // What echo, printf or a here-document fed to cat writes, when it can be known.
  std::vector<std::string> KnownOutput(const Command& command, const Variables& vars) {
    std::vector<std::string> texts;
    if (command.kind != Command::Kind::kSimple) return texts;
    for (const Fields& argv : ExpandWords(command.words, vars)) {
      if (argv.empty()) continue;
      const std::string_view base = BaseName(argv[0]);
      if (base == "echo" || base == "printf") {
        std::vector<std::string> printed = PrintedText(argv);
        texts.insert(texts.end(), printed.begin(), printed.end());
      } else if (base == "cat" && argv.size() == 1) {
        std::vector<std::string> fed = FedText(command, vars);
        texts.insert(texts.end(), fed.begin(), fed.end());
      }
    }
    return texts;
  }

  // Text given to a command by a here-document or a here-string.
  std::vector<std::string> FedText(const Command& command, const Variables& vars) {
    std::vector<std::string> texts;
    for (const Redirect& redirect : command.redirects) {
      if (redirect.heredoc) {
        for (std::string& text : ExpandJoined(redirect.heredoc->body, vars)) texts.push_back(std::move(text));
      } else if (redirect.op == "<<<") {
        for (std::string& text : ExpandJoined(redirect.target, vars)) texts.push_back(std::move(text));
      }
    }
    return texts;
  }

  SubstitutionFacts Facts(const Command& command, const Variables& vars) {
    SubstitutionFacts facts;
    ForEachSubstitution(command, [&](const Script& script) {
      for (const AndOr& item : script.items) {
        for (const Pipeline& pipeline : item.pipelines) {
          for (const Command& inner : pipeline.commands) {
            facts.download = facts.download || Contains(inner, vars, Downloads);
            facts.decoded = facts.decoded || Contains(inner, vars, IsDecoder);
          }
        }
      }
    });
    return facts;
  }

  void CommandWalk(const Command& command, const Variables& vars, const Stdin& stdin, int nesting) {
    if (!Step()) return;
    ForEachSubstitution(command, [&](const Script& script) {
      if (nesting + 1 > kMaxNesting) return Found(Danger::kTooComplex, "");
      ScriptWalk(script, vars, {}, nesting + 1);
    });
    bool input_redirect = false;
    for (const Redirect& redirect : command.redirects) {
      if (redirect.op == "<" || redirect.op == "<>") {
        input_redirect = true;
        for (const std::string& source : ExpandJoined(redirect.target, vars)) {
          if (IsEndlessSource(source)) Caution(Caution::kEndlessWrite, "< " + source);
        }
      }
      if (!IsWriteRedirect(redirect.op) && !((redirect.op == ">&") && !IsDescriptor(redirect.target))) {
        continue;
      }
      for (const std::string& target : ExpandJoined(redirect.target, vars)) {
        if (IsRawDevice(target)) Found(Danger::kDiskWrite, redirect.op + " " + target);
        if (ReachOf(target, options_.places, folders_, false) != Reach::kInside) {
          Caution(Caution::kWritesOutside, redirect.op + " " + target);
        } else if (IsGitControlFile(target)) {
          Caution(Caution::kGitSettings, redirect.op + " " + target);
        }
      }
    }
    if (command.kind != Command::Kind::kSimple) {
      for (const Script& body : command.bodies) ScriptWalk(body, vars, stdin, nesting + 1);
      return;
    }
    if (command.words.empty()) return;
    Stdin in = stdin;
    std::vector<std::string> fed = FedText(command, vars);
    in.fed = in.fed || input_redirect || !fed.empty();
    if (!fed.empty()) in.texts = std::move(fed);
    const SubstitutionFacts facts = Facts(command, vars);
    for (const Fields& argv : ExpandWords(command.words, vars)) {
      Simple(argv, facts, in, vars, nesting, 0, false);
      if (Done()) return;
    }
  }

  void Simple(const Fields& argv, const SubstitutionFacts& facts, const Stdin& stdin,
              const Variables& vars, int nesting, int unwraps, bool arguments_from_stdin) {
    if (argv.empty() || !Step()) return;
    const Removal removal = RemovalOf(argv, options_.places, folders_);
    if (removal.reach == Reach::kProtected) {
      return Found(Danger::kDeleteProtected, Readable(removal.what));
    }
    if (std::string what = PowerOff(argv); !what.empty()) return Found(Danger::kPowerOff, what);
    if (std::string what = DiskWrite(argv); !what.empty()) return Found(Danger::kDiskWrite, what);
    if (options_.pattern_check) {
      std::string reason = options_.pattern_check(JoinFields(argv));
      if (!reason.empty()) return Found(Danger::kPattern, std::move(reason));
    }

    const std::string_view base = BaseName(argv[0]);
    const bool unknown_program = HasUnknown(argv[0]);
    std::optional<CodeSource> code = CodeOf(argv);
    if (code || unknown_program) {
      if (facts.download) return Found(Danger::kRemoteSubstitution, "");
      if (facts.decoded) return Found(Danger::kDecodedScript, "");
    }
    if ((code && (code->from_stdin || arguments_from_stdin)) || unknown_program) {
      if (stdin.download) return Found(Danger::kRemotePipe, "");
      if (stdin.decoded) return Found(Danger::kDecodedScript, "");
    }
    if (code && code->from_stdin && (IsShell(base) || base == "." || base == "source")) {
      for (const std::string& text : stdin.texts) Text(text, Fresh(), nesting + 1);
    }
    if (code && code->code && (IsShell(base) || base == "eval")) {
      Variables inner = base == "eval" ? vars : Fresh();
      if (base != "eval") {
        if (!code->arguments.empty()) inner.zero = code->arguments[0];
        for (std::size_t i = 1; i < code->arguments.size(); ++i) {
          inner.positional.push_back(code->arguments[i]);
        }
      }
      Text(*code->code, std::move(inner), nesting + 1);
    }
    if (Done()) return;
    Scripts(argv, nesting);
    if (Done()) return;
    Doubts(argv, removal, code, stdin);
    if (base == "cd" || base == "pushd") ChangeFolder(argv);
    if (unwraps >= kMaxUnwrap) return;
    if (unknown_program || argv[0].find_first_of("*?[") != std::string::npos) {
      Caution(Caution::kUnknownProgram, argv[0]);
      Globbed(argv, facts, stdin, vars, nesting, unwraps);
    }
    if (std::optional<Unwrapped> inner = Unwrap(argv)) {
      if (inner->script) return Text(*inner->script, Fresh(), nesting + 1);
      const bool from_stdin = arguments_from_stdin || inner->arguments_from_stdin;
      if (!inner->arguments_from_stdin) {
        Simple(inner->command, facts, stdin, vars, nesting, unwraps + 1, from_stdin);
      }
      for (const Fields& candidate : StdinArguments(argv, inner->command, *inner, stdin)) {
        Simple(candidate, facts, stdin, vars, nesting, unwraps + 1, from_stdin);
        if (Done()) return;
      }
    }
    if (base == "find") FindExec(argv, facts, vars, nesting, unwraps);
  }

  // What a command that is not refused still makes doubtful, in the order the teacher is told.
  void Doubts(const Fields& argv, const Removal& removal, const std::optional<CodeSource>& code,
              const Stdin& stdin) {
    if (removal.reach == Reach::kUnclear) Caution(Caution::kUnknownDeletion, removal.what);
    if (removal.reach == Reach::kOutside) Caution(Caution::kDeletesOutside, removal.what);
    for (const std::string& path : WrittenPaths(argv)) {
      if (ReachOf(path, options_.places, folders_, false) != Reach::kInside) {
        Caution(Caution::kWritesOutside, std::string(BaseName(argv[0])) + " " + path);
      } else if (IsGitControlFile(path)) {
        Caution(Caution::kGitSettings, std::string(BaseName(argv[0])) + " " + path);
      }
    }
    const std::string_view base = BaseName(argv[0]);
    if (code && code->from_stdin && stdin.fed && !IsShell(base) && base != "." &&
        base != "source") {
      Caution(Caution::kInterpreterCode, std::string(base) + " < 입력");
    }
    if (Concern concern = ArgumentConcern(argv); concern.caution != Caution::kNone) {
      Caution(concern.caution, std::move(concern.detail));
    }
  }

  // A glob in the program's name is matched against files only when the line runs; every
  // program it could name that the policy judges is looked at.
  void Globbed(const Fields& argv, const SubstitutionFacts& facts, const Stdin& stdin,
               const Variables& vars, int nesting, int unwraps) {
    const std::string pattern(BaseName(argv[0]));
    if (pattern.find_first_of("*?[") == std::string::npos || HasUnknown(pattern)) return;
    for (std::string_view name : kGlobbedNames) {
      if (fnmatch(pattern.c_str(), std::string(name).c_str(), 0) != 0) continue;
      Fields named = argv;
      named[0] = std::string(name);
      Simple(named, facts, stdin, vars, nesting, unwraps + 1, false);
      if (Done()) return;
    }
  }

  // The commands xargs builds from its standard input: the known texts, else an unknown word.
  static std::vector<Fields> StdinArguments(const Fields& xargs, const Fields& command,
                                            const Unwrapped& inner, const Stdin& stdin) {
    std::vector<Fields> out;
    if (!inner.arguments_from_stdin) return out;
    std::string replace;
    for (std::size_t i = 1; i < xargs.size(); ++i) {
      if (xargs[i] == "-I" && i + 1 < xargs.size()) replace = xargs[i + 1];
      if (xargs[i].starts_with("-I") && xargs[i].size() > 2) replace = xargs[i].substr(2);
      if (xargs[i] == "-i" || xargs[i] == "--replace") replace = "{}";
    }
    std::vector<std::string> texts = stdin.texts;
    if (texts.empty()) texts.push_back(std::string(1, kUnknown));
    for (const std::string& text : texts) {
      Fields candidate = command;
      if (replace.empty()) {
        for (std::string& field : SplitAtBlanks(text)) candidate.push_back(std::move(field));
      } else {
        for (std::string& arg : candidate) {
          for (std::size_t at = arg.find(replace); at != std::string::npos;
               at = arg.find(replace, at + text.size())) {
            arg.replace(at, replace.size(), text);
          }
        }
      }
      out.push_back(std::move(candidate));
      if (out.size() >= kMaxAlternatives) break;
    }
    return out;
  }

  // find -exec runs its command on what it finds, starting with the start points themselves.
  void FindExec(const Fields& argv, const SubstitutionFacts& facts, const Variables& vars,
                int nesting, int unwraps) {
    Fields starts;
    for (std::size_t i = 1; i < argv.size(); ++i) {
      if (argv[i] == "-H" || argv[i] == "-L" || argv[i] == "-P") continue;
      if (argv[i].starts_with("-") || argv[i] == "(" || argv[i] == "!") break;
      starts.push_back(argv[i]);
    }
    if (starts.empty()) starts.push_back(".");
    for (std::size_t i = 1; i < argv.size() && !Done(); ++i) {
      if (argv[i] != "-exec" && argv[i] != "-execdir" && argv[i] != "-ok" && argv[i] != "-okdir") {
        continue;
      }
      Fields sub;
      for (++i; i < argv.size() && argv[i] != ";" && argv[i] != "+"; ++i) sub.push_back(argv[i]);
      for (const std::string& start : starts) {
        Fields found = sub;
        for (std::string& arg : found) {
          for (std::size_t at = arg.find("{}"); at != std::string::npos;
               at = arg.find("{}", at + start.size())) {
            arg.replace(at, 2, start);
          }
        }
        Simple(found, facts, {}, vars, nesting, unwraps + 1, false);
        if (Done()) return;
      }
    }
  }

  // cd changes where later relative paths land; both the old and the new folder are kept,
  // since a failed cd leaves the line where it was.
  void ChangeFolder(const Fields& argv) {
    std::size_t i = 1;
    while (i < argv.size() && argv[i].starts_with("-") && argv[i] != "-") ++i;
    std::string target = i < argv.size() ? argv[i] : options_.home;
    if (target == "-" || HasUnknown(target)) target.clear();
    Folders next = folders_;
    for (const std::string& folder : folders_) {
      std::string resolved;
      if (!target.empty() && target[0] == '~' && (target.size() == 1 || target[1] == '/')) {
        resolved = CleanAbsolute(options_.home + target.substr(1));
      } else if (!target.empty() && target[0] == '/') {
        resolved = CleanAbsolute(target);
      } else if (!target.empty() && !folder.empty() && target[0] != '~') {
        resolved = CleanAbsolute(folder + "/" + target);
      }
      if (std::find(next.begin(), next.end(), resolved) == next.end()) next.push_back(resolved);
    }
    if (next.size() > kMaxFolders) next.resize(kMaxFolders);
    if (std::find(next.begin(), next.end(), "") == next.end() && next.size() == kMaxFolders) {
      next.back().clear();  // too many to follow: one of them stands for "unknown"
    }
    folders_ = std::move(next);
  }

  // Code that a command keeps for later and the shell runs: aliases, traps, git's settings.
  void Scripts(const Fields& argv, int nesting) {
    const std::string_view base = BaseName(argv[0]);
    if (base == "alias") {
      for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::size_t eq = argv[i].find('=');
        if (eq != std::string::npos) Text(argv[i].substr(eq + 1), Fresh(), nesting + 1);
      }
    } else if (base == "trap" && argv.size() > 2) {
      Text(argv[1], Fresh(), nesting + 1);
    } else if (base == "git") {
      std::size_t i = 1;
      for (; i + 1 < argv.size() && argv[i].starts_with("-"); ++i) {
        if (argv[i] != "-c") continue;
        const std::string& setting = argv[++i];
        const std::size_t eq = setting.find('=');
        if (eq != std::string::npos) GitSetting(setting.substr(0, eq), setting.substr(eq + 1), nesting);
      }
      // git config KEY VALUE: the program runs at the next git command of the line or later.
      if (i + 2 < argv.size() && argv[i] == "config") {
        std::size_t k = i + 1;
        while (k < argv.size() && argv[k].starts_with("-")) ++k;
        if (k + 1 < argv.size()) GitSetting(argv[k], argv[k + 1], nesting);
      }
    } else {
      for (const std::string& script : StoredScripts(argv)) Text(script, Fresh(), nesting + 1);
    }
  }

  void GitSetting(const std::string& name, const std::string& value, int nesting) {
    const std::string key = core::ToLowerAscii(name);
    if (key.starts_with("alias.") && value.starts_with("!")) {
      Text(value.substr(1), Fresh(), nesting + 1);
    } else if (key == "core.pager" || key == "core.editor" || key == "core.sshcommand" ||
               key == "core.fsmonitor" || key == "core.hookspath" || key == "diff.external" ||
               key == "sequence.editor" || key == "core.askpass" || key.starts_with("pager.") ||
               (key.starts_with("filter.") && (key.ends_with(".clean") || key.ends_with(".smudge") ||
                                               key.ends_with(".process"))) ||
               (key.starts_with("credential.") && value.starts_with("!"))) {
      Text(value.starts_with("!") ? value.substr(1) : value, Fresh(), nesting + 1);
    }
  }

  const InspectOptions& options_;
  Finding finding_;
  Concern concern_;
  Folders folders_;
  int steps_ = 0;
};

bool IsStaticWord(const Word& word) {
  return std::all_of(word.parts.begin(), word.parts.end(),
                     [](const WordPart& part) { return part.kind == WordPart::Kind::kLiteral; });
}

// A redirection that stays in the working folder: a plain relative path without "..", a
// descriptor, or a here-document without expansions.
bool StaysInFolder(const Redirect& redirect) {
  if (!IsStaticWord(redirect.target)) return false;
  if (redirect.heredoc) return redirect.heredoc->quoted || IsStaticWord(redirect.heredoc->body);
  std::string target;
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
    if (target.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void DescribeShape(const ParseOutcome& parsed, Inspection& out) {
  if (!parsed.complete || parsed.script.items.size() != 1) return;
  const AndOr& item = parsed.script.items[0];
  if (item.async || item.pipelines.size() != 1) return;
  const Pipeline& pipeline = item.pipelines[0];
  if (pipeline.negated || pipeline.commands.size() != 1) return;
  const Command& command = pipeline.commands[0];
  if (command.kind != Command::Kind::kSimple || command.bash_only || !command.assignments.empty() ||
      command.words.empty()) {
    return;
  }
  if (!std::all_of(command.words.begin(), command.words.end(), IsStaticWord)) return;
  if (!std::all_of(command.redirects.begin(), command.redirects.end(), StaysInFolder)) return;
  const std::vector<Fields> argvs = ExpandWords(command.words, Variables{});
  if (argvs.size() != 1 || argvs[0].empty()) return;
  out.one_simple_command = true;
  out.argv = argvs[0];
}

}  // namespace

Inspection Inspect(std::string_view text, const InspectOptions& options) {
  // A NUL ends the argument the shell receives; reading it as a line break keeps both halves
  // in view and never makes the line look like one simple command.
  std::string readable(text);
  const bool had_nul = readable.find('\0') != std::string::npos;
  std::replace(readable.begin(), readable.end(), '\0', '\n');

  Inspection out;
  const ParseOutcome parsed = Parse(readable);
  out.complete = parsed.complete;
  if (parsed.too_deep) {
    out.finding = Finding{Danger::kTooComplex, ""};
    return out;
  }
  Inspector inspector(options);
  inspector.Walk(parsed.script, inspector.Fresh(), 0);
  out.finding = inspector.finding();
  out.concern = inspector.concern();
  if (!had_nul) DescribeShape(parsed, out);
  return out;
}

}  // namespace tavelund::harness::shell
