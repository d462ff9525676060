/*
 * Classifies a command from its argument list alone, without running it or looking at the file
 * system. Programs are told apart by the base name of the first word, so `/usr/bin/env` and `env`
 * are treated alike. CodeOf finds where a shell or interpreter gets its code, and Unwrap peels one
 * layer off a command that starts another, so `sudo nice ls` takes two calls to reach `ls`.
 * PowerOff and DiskWrite name a danger or return an empty string. No state is kept between calls,
 * and argv holds the program at index 0.
 */
#include "harness/shell_programs.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/strings.h"
#include "harness/shell_args.h"
#include "harness/shell_targets.h"

namespace tavelund::harness::shell {

namespace {

// Puts one blank between the words and keeps no quoting, which is how eval builds its text: `eval
// echo a` from 1 gives "echo a". A `from` at or past the end gives an empty string.
std::string Join(const Fields& argv, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < argv.size(); ++i) {
    if (i > from) out.push_back(' ');
    out += argv[i];
  }
  return out;
}

// The bound check comes before the iterator arithmetic because callers may pass an index beyond
// argv.size(), and forming such an iterator is undefined behaviour.
Fields Tail(const Fields& argv, std::size_t from) {
  return from < argv.size() ? Fields(argv.begin() + static_cast<std::ptrdiff_t>(from), argv.end())
                            : Fields{};
}

// Index of the first argument after the options, skipping the value of each option in
// `with_value` ("-u root", "--user root"); "--user=root" and "-uroot" are one argument.
std::size_t SkipOptions(const Fields& argv, std::size_t i, Names with_value) {
  while (i < argv.size()) {
    const std::string& arg = argv[i];
    if (arg == "--") return i + 1;
    if (!IsOption(arg)) return i;
    // In `sudo -u root ls` the index goes from 1 to 3 and stops at `ls`. When the last option
    // lacks its value the step lands past the end (`nice -n` gives 3 for two words), so callers
    // must test with >= and not with ==.
    i += OneOf(arg, with_value) ? 2 : 1;
  }
  return i;
}

// env -S splits its text at blanks (its quoting is rare enough to leave out).
Fields SplitBlanks(std::string_view text) {
  Fields out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave start equal to i, and this test keeps them from adding an empty field.
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::string Lower(std::string_view text) { return core::ToLowerAscii(text); }

}  // namespace

// The result is a view into `program`, so that string must outlive it. A name without a slash
// comes back whole, and one that ends in a slash gives an empty view.
std::string_view BaseName(std::string_view program) {
  const std::size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

bool IsShell(std::string_view base) {
  // The list is in lower case, so the name is lowered first and `PowerShell.exe` matches too. New
  // entries must be lower case or they can never match.
  const std::string lower = Lower(base);
  return OneOf(lower, {"sh", "bash", "dash", "zsh", "ksh", "ksh93", "mksh", "lksh", "ash", "fish",
                       "csh", "tcsh", "yash", "posh", "rbash", "pwsh", "powershell",
                       "pwsh.exe", "powershell.exe", "bash.exe", "sh.exe"});
}

bool IsInterpreter(std::string_view base) {
  // Prefixes let versioned names such as python3.11 or php8.2 match. Unlike the shell and
  // downloader tests this one keeps the case of the name, which the entry `Rscript` depends on.
  return base.starts_with("python") || base.starts_with("perl") || base.starts_with("php") ||
         base.starts_with("lua") || base.starts_with("ruby") ||
         OneOf(base, {"node", "nodejs", "deno", "bun", "tclsh", "wish", "Rscript", "jrunscript",
                      "ts-node", "tsx", "osascript", "awk", "gawk", "mawk", "nawk"});
}

bool IsDownloader(std::string_view base) {
  // Lowering the name lets PowerShell spellings such as `Invoke-WebRequest` and the `GET` command
  // meet the lower-case entries.
  const std::string lower = Lower(base);
  return OneOf(lower, {"curl", "wget", "wget2", "fetch", "aria2c", "axel", "lwp-request",
                       "lwp-download", "get", "http", "https", "xh", "nc", "ncat", "netcat",
                       "socat", "iwr", "irm", "invoke-webrequest", "invoke-restmethod",
                       "curl.exe", "wget.exe"});
}

bool IsDecoder(const Fields& argv) {
  // Must come first: the lambda below starts at argv.begin() + 1, which is only valid when there
  // is a program name.
  if (argv.empty()) return false;
  const std::string_view base = BaseName(argv[0]);
  auto any = [&](auto&& test) { return std::any_of(argv.begin() + 1, argv.end(), test); };
  if (OneOf(base, {"base64", "base32", "basenc", "gbase64"})) {
    return any([](const std::string& a) {
      return a == "--decode" || ClusterHas(a, 'd') || ClusterHas(a, 'D');
    });
  }
  if (base == "xxd") return any([](const std::string& a) { return ClusterHas(a, 'r') || a == "-revert"; });
  if (base == "openssl") return any([](const std::string& a) { return a == "-d" || a == "-base64"; });
  // These compress by default, so the name is not enough and an option asking for decompression is
  // needed. The names in the last list count whatever their options are.
  if (OneOf(base, {"gzip", "bzip2", "xz", "zstd", "lzma", "brotli"})) {
    return any([](const std::string& a) {
      return a == "--decompress" || a == "--uncompress" || ClusterHas(a, 'd');
    });
  }
  return OneOf(base, {"uudecode", "gunzip", "zcat", "gzcat", "bzcat", "bunzip2", "xzcat", "unxz",
                      "zstdcat", "unzstd", "lzcat", "unlzma", "rev", "tr", "recode", "iconv"});
}

// The outcome is read from two fields: `code` holds text given on the command line, and
// `from_stdin` says it is piped in. With neither set, the code comes from a named file or module,
// or an option that carries code has no value after it.
std::optional<CodeSource> CodeOf(const Fields& argv) {
  if (argv.empty()) return std::nullopt;
  const std::string_view base = BaseName(argv[0]);
  const std::size_t n = argv.size();
  CodeSource source;
  if (base == "eval") {
    source.code = Join(argv, 1);
    // The code is joined from all the arguments, and the index marks only where it begins. For a
    // bare `eval` the code is empty and the index is one past the last word.
    source.code_index = 1;
    return source;
  }
  if (base == "." || base == "source") {
    source.from_stdin = n > 1 && (argv[1] == "/dev/stdin" || argv[1] == "-");
    return source;
  }
  if (IsShell(base)) {
    const bool powershell = Lower(base).starts_with("pwsh") || Lower(base).starts_with("powershell");
    bool has_c = false;
    std::size_t i = 1;
    while (i < n) {
      const std::string& arg = argv[i];
      if (arg == "--" || arg == "-") {
        ++i;
        break;
      }
      if (powershell && IsOption(arg)) {
        const std::string lower = Lower(arg);
        // Matches `-c` and `-Command` in any case. The index has to move past the option before
        // the loop ends, so that for `pwsh -NoProfile -Command ls` it stops at 3, the code.
        if (lower.starts_with("-c")) has_c = true;
        ++i;
        if (has_c) break;
        continue;
      }
      if (arg.starts_with("--")) {
        // These two take a file name as the next word. Without the extra step that name would be
        // taken for the script.
        i += OneOf(arg, {"--rcfile", "--init-file"}) ? 2 : 1;
        continue;
      }
      if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '+')) {
        ++i;
        for (char c : std::string_view(arg).substr(1)) {
          if (c == 'c') has_c = true;
          if (c == 's') source.from_stdin = true;
          // Each o or O in a cluster takes a word of its own. In `bash -eo pipefail -c ls` the
          // index goes from 1 to 3, past `pipefail`, then to 4, where the code is.
          if (c == 'o' || c == 'O') ++i;
        }
        // The loop goes on after a `c` because the code is the first operand after all the
        // options, not the word right behind `-c`: `sh -c -e ls` runs `ls`.
        continue;
      }
      break;
    }
    if (has_c) {
      if (i < n) {
        source.code = argv[i];
        source.code_index = i;
        // In `sh -c 'echo $1' x y` the code is at index 2 and the arguments are x and y, so $0 is
        // x and $1 is y.
        source.arguments = Tail(argv, i + 1);
      }
      // A `-c` wins over an `s` seen in the options, so `sh -sc ls` is not reported as reading
      // standard input.
      source.from_stdin = false;
      return source;
    }
    // Covers a bare `sh` and `sh -`, where no operand is left. With `sh -s a` an operand remains,
    // but the flag was already set by the option loop.
    if (i >= n || argv[i] == "/dev/stdin") source.from_stdin = true;
    return source;
  }
  if (!IsInterpreter(base)) return std::nullopt;
  // Interpreters: the option that carries code, else the first operand names the script.
  const bool node_like = OneOf(base, {"node", "nodejs", "deno", "bun", "ts-node", "tsx"});
  const bool awk_like = base.ends_with("awk");
  for (std::size_t i = 1; i < n; ++i) {
    const std::string& arg = argv[i];
    if (awk_like && !IsOption(arg)) {
      source.code = arg;  // the program text is awk's first operand
      source.code_index = i;
      return source;
    }
    if (arg == "-") {
      source.from_stdin = true;
      return source;
    }
    if (arg == "--") {
      // After `--` the next word names a script file, so only a `--` at the very end leaves
      // standard input as the source.
      source.from_stdin = i + 1 >= n;
      return source;
    }
    if (!IsOption(arg)) return source;  // a script file
    const bool code_option =
        node_like ? (arg == "--eval" || arg == "--print" || arg.starts_with("--eval=") ||
                     arg.starts_with("--print=") || ClusterHas(arg, 'e') || ClusterHas(arg, 'p'))
                  : (arg.starts_with("-c") || arg.starts_with("-e") || arg.starts_with("-E") ||
                     arg.starts_with("-r") || ClusterHas(arg, 'e'));
    if (code_option) {
      // Cuts at the first '=', so `--eval=a=1` gives the code "a=1" and the index is that of the
      // option itself. The test for "--" keeps an '=' in a short option from being taken for this
      // form.
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos && arg.starts_with("--")) {
        source.code = arg.substr(eq + 1);
        source.code_index = i;
      } else if (i + 1 < n) {
        source.code = argv[i + 1];
        source.code_index = i + 1;
      }
      return source;
    }
    // These options take a value, which must be skipped or it would be read as the script's name
    // and end the search too early.
    if (node_like && OneOf(arg, {"-r", "--require", "--import", "--loader", "-C", "--input-type"})) ++i;
    if (!node_like && OneOf(arg, {"-m", "-W", "-X", "-M", "-I", "-f"})) {
      if (arg == "-m" || arg == "-f") return source;  // a module or a named script
      ++i;
    }
  }
  source.from_stdin = true;  // nothing named: the code comes from standard input
  return source;
}

std::optional<Unwrapped> Unwrap(const Fields& argv) {
  // A wrapper without arguments starts no command, and the searches below that begin at index 1
  // can rely on at least one argument.
  if (argv.size() < 2) return std::nullopt;
  const std::string_view base = BaseName(argv[0]);
  Unwrapped out;
  std::size_t i = 1;
  if (OneOf(base, {"sudo", "doas", "pkexec"})) {
    i = SkipOptions(argv, 1, {"-u", "-g", "-C", "-D", "-h", "-p", "-r", "-t", "-U", "-T", "--user",
                              "--group", "--chdir", "--prompt", "--host", "--role", "--type",
                              "--close-from", "--other-user", "--command-timeout"});
  } else if (base == "env") {
    Fields split;
    while (i < argv.size()) {
      const std::string& arg = argv[i];
      if (arg == "--") {
        ++i;
        break;
      }
      if (arg == "-S" || arg == "--split-string") {
        // The split words go in front of what is left of argv: `env -S "bash -c" ls` becomes `bash
        // -c ls`.
        if (i + 1 < argv.size()) split = SplitBlanks(argv[i + 1]);
        i += 2;
        continue;
      }
      if (arg.starts_with("-S") && arg.size() > 2) {
        split = SplitBlanks(arg.substr(2));
        ++i;
        continue;
      }
      // A lone "-" means the same as `-i` to env, so it is passed over as an option and does not
      // end the loop.
      if (!IsOption(arg) && arg != "-") break;
      i += OneOf(arg, {"-u", "--unset", "-C", "--chdir", "-P", "-a", "--argv0"}) ? 2 : 1;
    }
    while (i < argv.size() && argv[i].find('=') != std::string::npos && argv[i][0] != '=') ++i;
    out.command = split;
    const Fields rest = Tail(argv, i);
    out.command.insert(out.command.end(), rest.begin(), rest.end());
    // With only options or assignments, as in `env A=1`, env prints the environment and starts
    // nothing.
    if (out.command.empty()) return std::nullopt;
    return out;
  } else if (base == "command") {
    if (std::any_of(argv.begin() + 1, argv.end(),
                    [](const std::string& a) { return a == "-v" || a == "-V"; })) {
      return std::nullopt;
    }
    i = SkipOptions(argv, 1, {});
  } else if (base == "exec") {
    i = SkipOptions(argv, 1, {"-a"});
  } else if (OneOf(base, {"builtin", "nohup", "setsid", "unbuffer", "catchsegv"})) {
    i = SkipOptions(argv, 1, {});
  } else if (base == "time") {
    i = SkipOptions(argv, 1, {"-f", "--format", "-o", "--output"});
  } else if (base == "nice") {
    i = SkipOptions(argv, 1, {"-n", "--adjustment"});
  } else if (base == "ionice") {
    i = SkipOptions(argv, 1, {"-c", "-n", "-p", "-P", "-u", "--class", "--classdata"});
  } else if (base == "stdbuf") {
    i = SkipOptions(argv, 1, {"-i", "-o", "-e"});
  } else if (base == "chrt" || base == "taskset") {
    i = SkipOptions(argv, 1, {});
    if (std::any_of(argv.begin() + 1, argv.end(), [](const std::string& a) { return a == "-p"; })) {
      return std::nullopt;
    }
    ++i;  // the priority or the CPU mask
  } else if (base == "timeout") {
    // For `timeout -s KILL 10 make` SkipOptions stops at 3, the duration, and one more step
    // reaches `make` at 4.
    i = SkipOptions(argv, 1, {"-s", "--signal", "-k", "--kill-after"}) + 1;  // then the duration
  } else if (base == "chroot") {
    i = SkipOptions(argv, 1, {"--userspec", "--groups"}) + 1;  // then the new root
  } else if (base == "flock") {
    for (std::size_t k = 1; k + 1 < argv.size(); ++k) {
      if (argv[k] == "-c" || argv[k] == "--command") {
        out.script = argv[k + 1];
        return out;
      }
    }
    // The added step passes the lock file, so `flock /tmp/l ls -l` leaves `ls -l`.
    i = SkipOptions(argv, 1, {"-w", "--timeout", "-E", "--conflict-exit-code"}) + 1;
  } else if (base == "xargs") {
    i = SkipOptions(argv, 1, {"-a", "--arg-file", "-d", "--delimiter", "-E", "-I", "-L", "-n",
                              "--max-args", "-P", "--max-procs", "-s", "--max-chars",
                              "--process-slot-var"});
    out.arguments_from_stdin = true;
  } else if (base == "busybox") {
    // The first argument is the applet, which acts as the program name: `busybox sh -c ls` becomes
    // `sh -c ls`.
    i = 1;
  } else if (OneOf(base, {"strace", "ltrace"})) {
    i = SkipOptions(argv, 1, {"-o", "-e", "-p", "-s", "-u", "-E", "-P", "-a", "-b", "-I", "-S", "-X", "-O"});
  } else if (base == "systemd-run") {
    i = SkipOptions(argv, 1, {"-u", "--unit", "-p", "--property", "-E", "--setenv", "--description",
                              "--slice", "-M", "--machine", "--uid", "--gid", "--nice",
                              "--working-directory", "-H", "--host"});
  } else if (OneOf(base, {"su", "runuser", "script", "sg"})) {
    for (std::size_t k = 1; k < argv.size(); ++k) {
      if ((argv[k] == "-c" || argv[k] == "--command") && k + 1 < argv.size()) {
        out.script = argv[k + 1];
        return out;
      }
      if (argv[k].starts_with("--command=")) {
        // 10 is the length of "--command=".
        out.script = argv[k].substr(10);
        return out;
      }
    }
    // sg also takes its command without `-c`, after the group: `sg wheel ls -l` gives the script
    // "ls -l". The other three have nothing to report once no `-c` was found.
    if (base == "sg" && argv.size() > 2) {
      out.script = Join(argv, 2);
      return out;
    }
    return std::nullopt;
  } else if (base == "watch") {
    bool exec = false;
    while (i < argv.size() && IsOption(argv[i])) {
      if (argv[i] == "-x" || argv[i] == "--exec") exec = true;
      i += OneOf(argv[i], {"-n", "--interval", "-q", "--equexit"}) ? 2 : 1;
    }
    if (i >= argv.size()) return std::nullopt;
    // watch passes its words to `sh -c` as one line, so they are joined into a script to be parsed
    // again. With `-x` it runs them directly, and they stay separate words through the common
    // ending below.
    if (!exec) {
      out.script = Join(argv, i);
      return out;
    }
  } else {
    return std::nullopt;
  }
  // Shared by the branches that only moved the index. It also catches an index pushed past the end
  // by a missing value, duration or lock file.
  if (i >= argv.size()) return std::nullopt;
  out.command = Tail(argv, i);
  return out;
}

std::string PowerOff(const Fields& argv) {
  if (argv.empty()) return {};
  const std::string_view base = BaseName(argv[0]);
  if (OneOf(base, {"poweroff", "reboot", "halt", "shutdown"})) return std::string(base);
  if (OneOf(base, {"init", "telinit"})) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      // The usual SysV runlevels for halt and reboot. The argument is looked for at any position
      // because options may come before it.
      if (argv[i] == "0" || argv[i] == "6") return std::string(base) + " " + argv[i];
    }
  }
  if (OneOf(base, {"systemctl", "loginctl"})) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      // Every argument is tested because the target may follow another verb: `systemctl isolate
      // reboot.target` is reported as "systemctl reboot.target".
      if (OneOf(argv[i], {"poweroff", "reboot", "halt", "kexec", "poweroff.target",
                          "reboot.target", "halt.target", "kexec.target"})) {
        return std::string(base) + " " + argv[i];
      }
    }
  }
  return {};
}

bool IsRawDevice(std::string_view path) {
  if (!path.starts_with("/dev/") || HasUnknown(path)) return false;
  const std::string cleaned = CleanAbsolute(path);
  // Tested again after cleaning because ".." may lead out: `/dev/../etc/x` becomes `/etc/x`, which
  // is no device.
  if (!cleaned.starts_with("/dev/")) return false;
  if (OneOf(cleaned, {"/dev/null", "/dev/zero", "/dev/full", "/dev/random", "/dev/urandom",
                      "/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/tty"})) {
    return false;
  }
  // What is not listed as an exception counts as a raw device, so an unfamiliar name under /dev
  // gives true.
  return !(cleaned.starts_with("/dev/fd/") || cleaned.starts_with("/dev/pts/") ||
           cleaned.starts_with("/dev/shm/"));
}

std::string DiskWrite(const Fields& argv) {
  if (argv.empty()) return {};
  const std::string_view base = BaseName(argv[0]);
  // The prefix takes in the variants such as mkfs.ext4. Programs in this group are reported by
  // name alone, whatever their arguments are.
  if (base.starts_with("mkfs") ||
      OneOf(base, {"mke2fs", "mkswap", "wipefs", "fdisk", "sfdisk", "cfdisk", "gdisk", "sgdisk",
                   "cgdisk", "parted", "blkdiscard", "mkdosfs", "mkntfs", "mkexfatfs"})) {
    return std::string(base);
  }
  if (base == "dd") {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      // Skips the three characters of "of=", so `dd if=x of=/dev/sda` tests `/dev/sda` and is
      // reported as "dd of=/dev/sda".
      if (argv[i].starts_with("of=") && IsRawDevice(std::string_view(argv[i]).substr(3))) {
        return "dd " + argv[i];
      }
    }
  }
  if (base == "tee") {
    for (std::size_t i = 1; i < argv.size(); ++i) {
      // Options need no special handling here, since a word that starts with "-" cannot start with
      // "/dev/".
      if (IsRawDevice(argv[i])) return "tee " + argv[i];
    }
  }
  if ((base == "cp" || base == "shred") && argv.size() > 2 && IsRawDevice(argv.back())) {
    return std::string(base) + " " + argv.back();
  }
  return {};
}

}  // namespace tavelund::harness::shell
