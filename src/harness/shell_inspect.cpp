/*
 * Judges a shell line without running it. The text is parsed, the values its variables may take
 * are gathered, and then each command is expanded and checked in order, going on into
 * substitutions, bodies, wrapped commands and code given as text. One Inspector holds the state
 * for the whole inspection: the first finding, which ends the walk, the first concern, which does
 * not, the folders the line may be in by now, and a step budget. Variables must be gathered before
 * the walk, since expansion there relies on them.
 */
#include "harness/shell_inspect.h"

#include <algorithm>
#include <optional>

#include "core/strings.h"
#include "harness/shell_cautions.h"
#include "harness/shell_output.h"
#include "harness/shell_commands.h"
#include "harness/shell_follow.h"
#include "harness/shell_shape.h"
#include "harness/shell_targets.h"

namespace tavelund::harness::shell {

namespace {

// Commands looked at per inspection; far above any real line, it bounds hostile ones.
constexpr int kMaxSteps = 20000;
// Bounds a chain in which each command starts the next, both in the recursion of Simple and in the
// loop of Contains.
constexpr int kMaxUnwrap = 8;

// What a command reads on standard input, as far as its pipeline tells.
struct Stdin {
  bool download = false;
  bool decoded = false;
  bool fed = false;                // something is fed in: a pipe, a file, a here-document
  std::vector<std::string> texts;  // known text (echo, printf, here-documents)
};

// What the substitutions of one command hold.
struct SubstitutionFacts {
  // These weigh only when the command runs code or its name is unknown: sh -c "$(curl u)" is
  // refused for them, echo "$(curl u)" is not.
  bool download = false;
  bool decoded = false;
};

// The mark is a NUL; as a blank it can be parsed and shown.
std::string Readable(std::string text) {
  std::replace(text.begin(), text.end(), kUnknown, ' ');
  return text;
}

// Gives the pattern check one line. Unlike Readable it drops the marks, so the known text on both
// sides closes up.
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

// Tells ">&2" and ">&-" from ">&out", which writes a file. Any part that is not literal gives
// false, so ">&$x" is checked as a file.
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

// ">&" is missing because its meaning depends on the target; the caller settles that with
// IsDescriptor.
bool IsWriteRedirect(std::string_view op) {
  return op == ">" || op == ">>" || op == ">|" || op == "<>" || op == "&>" || op == "&>>";
}

// Made for one inspection. It keeps a reference to the options, which must outlive it, and the
// budget and folders carry on through every nested script.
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
    vars.pwd = options_.places.project_dir;
    // Captures `this`, so these Variables must not outlive the Inspector. Work done in the
    // callback is taken from the same step budget.
    vars.command_output = [this](const Script& script, const Variables& outer) {
      return SubstitutionOutput(script, outer);
    };
    return vars;
  }

  // Looks at the variables a script sets, then walks every command it would run.
  void Walk(const Script& script, Variables vars, int nesting) {
    // Values add up instead of replacing each other: after "A=ls; A=rm" both are tried for $A. In
    // "B=$A; A=rm" the first round meets B before A has a value, and the second adds "rm" to B.
    Collect(script, vars);
    Collect(script, vars);  // a second round resolves names set from other names
    // Raised before any command of the script is walked, so it comes ahead of the doubts those
    // commands would raise.
    if (vars.assigned.contains("IFS")) Doubt(Caution::kFieldSplitting, "IFS");
    ScriptWalk(script, vars, {}, nesting);
  }

  // A script of its own: its own parse, its own variables (inherited for eval).
  void Text(std::string_view text, Variables vars, int nesting) {
    if (Done()) return;
    // Checked before parsing, so code that keeps handing over more code ends in a refusal and not
    // in endless recursion.
    if (nesting > kMaxNesting) return Found(Danger::kTooComplex, "");
    std::string readable = Readable(std::string(text));
    ParseOutcome parsed = Parse(readable, nesting);
    if (parsed.too_deep) return Found(Danger::kTooComplex, "");
    Walk(parsed.script, std::move(vars), nesting);
  }

  // Goes through every pipeline whatever joins them, so a value set in a branch that may not run
  // still counts as possible.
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
          // Only the first command of a pipeline reads what the script was given; the later ones
          // read the pipe. Each pipeline of the script gets the same input, because any of them
          // may be the one that reads it.
          const Stdin in = i == 0 ? stdin : Upstream(pipeline, i, vars);
          CommandWalk(pipeline.commands[i], vars, in, nesting);
        }
      }
    }
  }

 private:
  bool Done() const { return finding_.danger != Danger::kNone; }

  // The first finding is kept; later ones are dropped, so the order of the checks decides which is
  // reported.
  void Found(Danger danger, std::string detail) {
    if (Done()) return;
    finding_ = Finding{danger, std::move(detail)};
  }

  // The first doubt met is the one the teacher is told about.
  void Doubt(Caution caution, std::string detail) {
    if (concern_.caution != Caution::kNone) return;
    concern_ = Concern{caution, Readable(std::move(detail))};
  }

  // What a substitution prints when it is one echo or printf (or cat of a here-document).
  std::vector<std::string> SubstitutionOutput(const Script& script, const Variables& vars) {
    // An empty result means the output is not known. Going over the budget here only gives up, but
    // steps_ stays above the limit, so the next call of Step refuses the line.
    if (++steps_ > kMaxSteps || script.items.size() != 1) return {};
    const AndOr& item = script.items[0];
    if (item.pipelines.size() != 1 || item.pipelines[0].commands.size() != 1) return {};
    std::vector<std::string> texts = KnownOutput(item.pipelines[0].commands[0], vars);
    for (std::string& text : texts) {
      while (text.ends_with('\n')) text.pop_back();  // as the shell drops them
    }
    return texts;
  }

  // Counts one command and refuses the line once the budget is spent. It also returns false when a
  // finding exists, which lets callers unwind with one test.
  bool Step() {
    if (++steps_ > kMaxSteps) Found(Danger::kTooComplex, "");
    return !Done();
  }

  void CollectCommand(const Command& command, Variables& vars) {
    if (++steps_ > kMaxSteps) return;
    // Each value is expanded with what is known so far and added at once, so "A=x B=$A" lets B see
    // A.
    for (const auto& [name, value] : command.assignments) {
      for (std::string& text : ExpandJoined(value, vars)) AddValue(vars, name, std::move(text));
    }
    if (command.kind == Command::Kind::kFor) {
      for (const Fields& fields : ExpandWords(command.words, vars)) {
        for (const std::string& field : fields) AddValue(vars, command.name, field);
      }
      // "for x" without a list runs over the positional parameters.
      if (command.words.empty()) {
        for (const std::string& field : vars.positional) AddValue(vars, command.name, field);
      }
    }
    if (command.kind == Command::Kind::kSimple && !command.words.empty()) {
      for (const Fields& argv : ExpandWords(command.words, vars)) {
        if (argv.empty()) continue;
        const std::string_view base = BaseName(argv[0]);
        // These take their assignments as ordinary arguments, after expansion, so they are not in
        // command.assignments.
        const bool declares =
            base == "export" || base == "readonly" || base == "local" || base == "declare" ||
            base == "typeset";
        for (std::size_t i = 1; i < argv.size(); ++i) {
          const std::string& arg = argv[i];
          const std::size_t eq = arg.find('=');
          if (declares && eq != std::string::npos && eq > 0) {
            AddValue(vars, arg.substr(0, eq), arg.substr(eq + 1));
          } else if (base == "read" && !arg.starts_with("-")) {
            // What read stores comes from input, so the name gets the unknown mark as a value.
            AddValue(vars, arg, std::string(1, kUnknown));
          }
        }
        // "set -- a b" and "set a b" both give $1 = a and $2 = b, while "set -e" leaves them
        // alone. Unlike AddValue this replaces the earlier list.
        if (base == "set" && argv.size() > 1 && (argv[1] == "--" || !argv[1].starts_with("-"))) {
          vars.positional.assign(argv.begin() + (argv[1] == "--" ? 2 : 1), argv.end());
        }
      }
    }
    // Substitutions and bodies fill the same `vars`, so a value set inside one is also tried for
    // the commands around it.
    ForEachSubstitution(command, [&](const Script& script) { Collect(script, vars); });
    for (const Script& body : command.bodies) Collect(body, vars);
  }

  // Parts can hold further parts in `argument`, so a substitution nested there is found too.
  template <typename Visit>
  static void PartsSubstitutions(const std::vector<WordPart>& parts, Visit&& visit) {
    for (const WordPart& part : parts) {
      if (part.script) visit(*part.script);
      PartsSubstitutions(part.argument, visit);
    }
  }

  // Visits the substitutions in the command's own words, assignments and redirections. It does not
  // enter the scripts it finds, nor the command's bodies; a caller that needs those goes into them
  // itself.
  template <typename Visit>
  static void ForEachSubstitution(const Command& command, Visit&& visit) {
    for (const Word& word : command.words) PartsSubstitutions(word.parts, visit);
    for (const auto& assignment : command.assignments) PartsSubstitutions(assignment.second.parts, visit);
    for (const Redirect& redirect : command.redirects) {
      PartsSubstitutions(redirect.target.parts, visit);
      // The shell leaves the body of <<'EOF' as it is, so "$(...)" in it is plain text and runs
      // nothing.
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
        // Tests the command as written, then each layer below it, so a download behind a wrapper
        // counts as well. With a limit of 8 that is at most 9 tests for one argument list.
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
            // Once something is found the remaining commands are skipped, which saves steps of the
            // shared budget.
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
    // Looks at all commands before the i-th, not just its neighbour: in "curl u | tee f | sh" the
    // shell still counts as fed by a download.
    for (std::size_t k = 0; k < i; ++k) {
      in.download = in.download || Contains(pipeline.commands[k], vars, Downloads);
      in.decoded = in.decoded || Contains(pipeline.commands[k], vars, IsDecoder);
    }
    // Only the direct neighbour writes into this pipe, so known text comes from it alone. Needs i
    // of at least 1.
    in.texts = KnownOutput(pipeline.commands[i - 1], vars);
    return in;
  }

  // What echo, printf or a here-document fed to cat writes, when it can be known.
  std::vector<std::string> KnownOutput(const Command& command, const Variables& vars) {
    // Each possible argument list adds its own text, so the result holds alternatives; empty means
    // the output is not known.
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

  // Looks inside the substitutions only; the program the command itself names does not count here.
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
    // The shell runs substitutions before the command that holds them, so they are walked first,
    // with no known input. The return in the lambda leaves only this visit; the finding stops the
    // rest.
    ForEachSubstitution(command, [&](const Script& script) {
      if (nesting + 1 > kMaxNesting) return Found(Danger::kTooComplex, "");
      ScriptWalk(script, vars, {}, nesting + 1);
    });
    bool input_redirect = false;
    for (const Redirect& redirect : command.redirects) {
      if (redirect.op == "<" || redirect.op == "<>") {
        input_redirect = true;
        for (const std::string& source : ExpandJoined(redirect.target, vars)) {
          if (IsEndlessSource(source)) Doubt(Caution::kEndlessWrite, "< " + source);
        }
      }
      // Passes over redirections that write no file: "2>&1" is skipped, ">&out" goes on to the
      // checks.
      if (!IsWriteRedirect(redirect.op) && !((redirect.op == ">&") && !IsDescriptor(redirect.target))) {
        continue;
      }
      for (const std::string& target : ExpandJoined(redirect.target, vars)) {
        // A raw device refuses the line, while a target outside the places or a git control file
        // only raises a doubt.
        if (IsRawDevice(target)) Found(Danger::kDiskWrite, redirect.op + " " + target);
        if (ReachOf(target, options_.places, folders_, false) != Reach::kInside) {
          Doubt(Caution::kWritesOutside, redirect.op + " " + target);
        } else if (IsGitControlFile(target)) {
          Doubt(Caution::kGitSettings, redirect.op + " " + target);
        }
      }
    }
    if (command.kind != Command::Kind::kSimple) {
      // Bodies inherit the input, so a shell inside a loop or group at the end of a pipe is still
      // judged by what feeds it.
      for (const Script& body : command.bodies) ScriptWalk(body, vars, stdin, nesting + 1);
      return;
    }
    if (command.words.empty()) return;
    Stdin in = stdin;
    std::vector<std::string> fed = FedText(command, vars);
    in.fed = in.fed || input_redirect || !fed.empty();
    // Text from a here-document or here-string replaces text from the pipe: in "echo a | sh <<< b"
    // the shell reads b. The download and decoded flags stay as they were.
    if (!fed.empty()) in.texts = std::move(fed);
    const SubstitutionFacts facts = Facts(command, vars);
    // Each possible argument list is judged, so one refused alternative refuses the whole line.
    for (const Fields& argv : ExpandWords(command.words, vars)) {
      Simple(argv, facts, in, vars, nesting, 0, false);
      if (Done()) return;
    }
  }

  // Checks the command itself first, then the code it runs, the code it stores, its doubts, and
  // last the commands it starts, for which it calls itself with `unwraps` one higher.
  // `arguments_from_stdin` stays true below xargs.
  void Simple(const Fields& argv, const SubstitutionFacts& facts, const Stdin& stdin,
              const Variables& vars, int nesting, int unwraps, bool arguments_from_stdin) {
    if (argv.empty() || !Step()) return;
    const Removal removal = RemovalOf(argv, options_.places, folders_);
    if (removal.reach == Reach::kProtected) {
      return Found(Danger::kDeleteProtected, Readable(removal.what));
    }
    if (std::string what = PowerOff(argv); !what.empty()) return Found(Danger::kPowerOff, what);
    if (std::string what = DiskWrite(argv); !what.empty()) return Found(Danger::kDiskWrite, what);
    // Optional check supplied by the caller. It sees each command reached here, so a wrapped one
    // is matched on its own and not only as part of the outer line.
    if (options_.pattern_check) {
      std::string reason = options_.pattern_check(JoinFields(argv));
      if (!reason.empty()) return Found(Danger::kPattern, std::move(reason));
    }

    const std::string_view base = BaseName(argv[0]);
    const bool unknown_program = HasUnknown(argv[0]);
    std::optional<CodeSource> code = CodeOf(argv);
    // A program whose name is unknown may be a shell, so it is held to the same rules as one known
    // to run code.
    if (code || unknown_program) {
      if (facts.download) return Found(Danger::kRemoteSubstitution, "");
      if (facts.decoded) return Found(Danger::kDecodedScript, "");
    }
    // Below xargs the input turns into arguments, so code given as an argument may come from the
    // pipe as well.
    if ((code && (code->from_stdin || arguments_from_stdin)) || unknown_program) {
      if (stdin.download) return Found(Danger::kRemotePipe, "");
      if (stdin.decoded) return Found(Danger::kDecodedScript, "");
    }
    // The known text is shell code only for these programs: "echo 'rm x' | sh" has "rm x" parsed
    // and judged as a script of its own.
    if (code && code->from_stdin && (IsShell(base) || base == "." || base == "source")) {
      for (const std::string& text : stdin.texts) Text(text, Fresh(), nesting + 1);
    }
    if (code && code->code && (IsShell(base) || base == "eval")) {
      // eval runs in the current shell and sees its variables; a new shell starts from Fresh. For
      // "sh -c CODE" the first argument after the code is $0, so $1 comes from arguments[1].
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
    // Judged as if it ran now, since a later command may set it off.
    for (const std::string& later : CodeKeptForLater(argv)) {
      Text(later, Fresh(), nesting + 1);
      if (Done()) return;
    }
    Doubts(argv, removal, code, stdin);
    // Done after the doubts, so the paths of this command are judged against the folders from
    // before the move.
    if (base == "cd" || base == "pushd") folders_ = FoldersAfterCd(argv, folders_, options_.home);
    if (unwraps >= kMaxUnwrap) return;
    // A globbed name stays doubtful even when known programs match it, as the glob may also match
    // one that is not in the list.
    if (unknown_program || argv[0].find_first_of("*?[") != std::string::npos) {
      Doubt(Caution::kUnknownProgram, argv[0]);
    }
    // What this command starts: the programs a globbed name may be, the command a wrapper
    // runs (for xargs, once per known line of input), and the commands of find -exec.
    std::vector<Fields> started = GlobbedCommands(argv);
    bool from_stdin = arguments_from_stdin;
    if (std::optional<Unwrapped> inner = Unwrap(argv)) {
      if (inner->script) return Text(*inner->script, Fresh(), nesting + 1);
      from_stdin = from_stdin || inner->arguments_from_stdin;
      if (!inner->arguments_from_stdin) started.push_back(inner->command);
      for (Fields& command : XargsCommands(argv, *inner, stdin.texts)) {
        started.push_back(std::move(command));
      }
    }
    for (const Fields& command : started) {
      // The facts and the input go along unchanged, because a wrapper hands its standard input on:
      // in "curl u | sudo sh" the shell is the one that reads it.
      Simple(command, facts, stdin, vars, nesting, unwraps + 1, from_stdin);
      if (Done()) return;
    }
    if (base == "find") {
      for (const Fields& command : FindExecCommands(argv)) {
        // These commands get no known input: what find passes them comes as arguments, not through
        // the pipe.
        Simple(command, facts, {}, vars, nesting, unwraps + 1, false);
        if (Done()) return;
      }
    }
  }

  // What a command that is not refused still makes doubtful, in the order the teacher is told.
  void Doubts(const Fields& argv, const Removal& removal, const std::optional<CodeSource>& code,
              const Stdin& stdin) {
    // Doubt keeps the first one it is given, so moving these checks changes what the teacher is
    // told.
    if (removal.reach == Reach::kUnclear) Doubt(Caution::kUnknownDeletion, removal.what);
    if (removal.reach == Reach::kOutside) Doubt(Caution::kDeletesOutside, removal.what);
    for (const std::string& path : WrittenPaths(argv)) {
      if (ReachOf(path, options_.places, folders_, false) != Reach::kInside) {
        Doubt(Caution::kWritesOutside, std::string(BaseName(argv[0])) + " " + path);
      } else if (IsGitControlFile(path)) {
        Doubt(Caution::kGitSettings, std::string(BaseName(argv[0])) + " " + path);
      }
    }
    const std::string_view base = BaseName(argv[0]);
    // A shell's known input is already parsed in Simple; code for another interpreter cannot be
    // read as shell, so it is only marked as doubtful.
    if (code && code->from_stdin && stdin.fed && !IsShell(base) && base != "." &&
        base != "source") {
      Doubt(Caution::kInterpreterCode, std::string(base) + " < 입력");
    }
    if (Concern concern = ArgumentConcern(argv); concern.caution != Caution::kNone) {
      Doubt(concern.caution, std::move(concern.detail));
    }
  }

  const InspectOptions& options_;
  Finding finding_;
  Concern concern_;
  // One set for the whole inspection. A cd inside a substitution or nested script adds its folder
  // for the commands after it too.
  Folders folders_;
  int steps_ = 0;
};

}  // namespace

Inspection Inspect(std::string_view text, const InspectOptions& options) {
  // A NUL ends the argument the shell receives; reading it as a line break keeps both halves
  // in view and never makes the line look like one simple command.
  std::string readable(text);
  // Must be noted before the replacement, which leaves no trace of the NUL.
  const bool had_nul = readable.find('\0') != std::string::npos;
  std::replace(readable.begin(), readable.end(), '\0', '\n');

  Inspection out;
  const ParseOutcome parsed = Parse(readable);
  out.complete = parsed.complete;
  // Nothing is walked here, so the concern and the simple-command result keep their defaults.
  if (parsed.too_deep) {
    out.finding = Finding{Danger::kTooComplex, ""};
    return out;
  }
  Inspector inspector(options);
  inspector.Walk(parsed.script, inspector.Fresh(), 0);
  // Both may be set: a concern met before the finding is kept beside it.
  out.finding = inspector.finding();
  out.concern = inspector.concern();
  // With a NUL the parsed text differs from what the shell would receive, so the line is not
  // reported as one simple command.
  if (!had_nul) out.one_simple_command = OneSimpleCommand(parsed, out.argv);
  return out;
}

}  // namespace tavelund::harness::shell
