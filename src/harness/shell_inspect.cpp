#include "harness/shell_inspect.h"

#include <algorithm>
#include <optional>

#include "core/strings.h"
#include "harness/shell_parser.h"

namespace tavelund::harness::shell {

namespace {

// Commands looked at per inspection; far above any real line, it bounds hostile ones.
constexpr int kMaxSteps = 20000;
constexpr int kMaxUnwrap = 8;

// What a command reads on standard input, as far as its pipeline tells.
struct Stdin {
  bool download = false;
  bool decoded = false;
  std::vector<std::string> texts;  // known text (echo, printf, here-documents)
};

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

bool IsWriteRedirect(std::string_view op) {
  return op == ">" || op == ">>" || op == ">|" || op == "<>" || op == "&>" || op == "&>>";
}

// The backslash escapes of echo (as dash's echo reads them) and of printf's format.
std::string DecodeEscapes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char e = text[++i];
    if (e == 'n') {
      out.push_back('\n');
    } else if (e == 't') {
      out.push_back('\t');
    } else if (e == 'x') {
      int value = 0, digits = 0;
      while (digits < 2 && i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
        const char h = text[++i];
        value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
        ++digits;
      }
      out.push_back(static_cast<char>(value));
    } else if (e >= '0' && e <= '7') {
      int value = 0, digits = 0;
      --i;
      if (text[i + 1] == '0') ++i;  // echo's \0NNN
      while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
        value = value * 8 + (text[++i] - '0');
        ++digits;
      }
      out.push_back(static_cast<char>(value & 0xff));
    } else {
      out.push_back(e);
    }
  }
  return out;
}

// printf's output for a format and its arguments, with %s-like directives filled in order.
std::string Printf(const Fields& argv) {
  if (argv.size() < 2) return {};
  const std::string format = DecodeEscapes(argv[1]);
  std::size_t next = 2;
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos) ++j;
    if (j < format.size() && format[j] == '%') {
      out.push_back('%');
    } else if (next < argv.size()) {
      out += j < format.size() && format[j] == 'b' ? DecodeEscapes(argv[next]) : argv[next];
      ++next;
    }
    i = j;
  }
  return out;
}

class Inspector {
 public:
  explicit Inspector(const InspectOptions& options) : options_(options) {}

  const Finding& finding() const { return finding_; }

  // A script of its own: its own parse, its own variables (inherited for eval).
  void Text(std::string_view text, Variables vars, int nesting) {
    if (Done()) return;
    if (nesting > kMaxNesting) return Found(Danger::kTooComplex, "");
    std::string readable = Readable(std::string(text));
    ParseOutcome parsed = Parse(readable, nesting);
    if (parsed.too_deep) return Found(Danger::kTooComplex, "");
    Collect(parsed.script, vars);
    Collect(parsed.script, vars);  // a second round resolves names set from other names
    ScriptWalk(parsed.script, vars, {}, nesting);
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
      if (base == "echo") {
        std::size_t first = 1;
        while (first < argv.size() && (argv[first] == "-n" || argv[first] == "-e" || argv[first] == "-E")) ++first;
        std::string text;
        for (std::size_t i = first; i < argv.size(); ++i) {
          if (i > first) text.push_back(' ');
          text += argv[i];
        }
        texts.push_back(text);
        texts.push_back(DecodeEscapes(text));
      } else if (base == "printf") {
        texts.push_back(Printf(argv));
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
    for (const Redirect& redirect : command.redirects) {
      if (!IsWriteRedirect(redirect.op)) continue;
      for (const std::string& target : ExpandJoined(redirect.target, vars)) {
        if (IsRawDevice(target)) Found(Danger::kDiskWrite, redirect.op + " " + target);
      }
    }
    if (command.kind != Command::Kind::kSimple) {
      for (const Script& body : command.bodies) ScriptWalk(body, vars, stdin, nesting + 1);
      return;
    }
    if (command.words.empty()) return;
    Stdin in = stdin;
    std::vector<std::string> fed = FedText(command, vars);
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
    if (std::string what = RecursiveDeletionOfProtected(argv, options_.places); !what.empty()) {
      return Found(Danger::kDeleteProtected, Readable(what));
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
    if (Done() || unwraps >= kMaxUnwrap) return;
    if (std::optional<Unwrapped> inner = Unwrap(argv)) {
      if (inner->script) return Text(*inner->script, Fresh(), nesting + 1);
      Simple(inner->command, facts, stdin, vars, nesting, unwraps + 1,
             arguments_from_stdin || inner->arguments_from_stdin);
    }
    if (base == "find") {
      for (std::size_t i = 1; i < argv.size() && !Done(); ++i) {
        if (argv[i] != "-exec" && argv[i] != "-execdir" && argv[i] != "-ok" && argv[i] != "-okdir") continue;
        Fields sub;
        for (++i; i < argv.size() && argv[i] != ";" && argv[i] != "+"; ++i) sub.push_back(argv[i]);
        Simple(sub, facts, {}, vars, nesting, unwraps + 1, false);
      }
    }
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
      for (std::size_t i = 1; i + 1 < argv.size() && argv[i].starts_with("-"); ++i) {
        if (argv[i] != "-c") continue;
        const std::string& setting = argv[++i];
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = core::ToLowerAscii(setting.substr(0, eq));
        std::string value = setting.substr(eq + 1);
        if (key.starts_with("alias.") && value.starts_with("!")) {
          Text(value.substr(1), Fresh(), nesting + 1);
        } else if (key == "core.pager" || key == "core.editor" || key == "core.sshcommand" ||
                   key == "core.fsmonitor" || key == "diff.external" || key == "sequence.editor" ||
                   key == "core.askpass" || key.starts_with("pager.") ||
                   (key.starts_with("credential.") && value.starts_with("!"))) {
          Text(value.starts_with("!") ? value.substr(1) : value, Fresh(), nesting + 1);
        }
      }
    }
  }

  Variables Fresh() const {
    Variables vars;
    vars.home = options_.home;
    return vars;
  }

  const InspectOptions& options_;
  Finding finding_;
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
  Variables vars;
  vars.home = options.home;
  inspector.Collect(parsed.script, vars);
  inspector.Collect(parsed.script, vars);
  inspector.ScriptWalk(parsed.script, vars, {}, 0);
  out.finding = inspector.finding();
  if (!had_nul) DescribeShape(parsed, out);
  return out;
}

}  // namespace tavelund::harness::shell
