/*
 * Works out which paths a command would delete, move away or write, from its arguments alone.
 * RemovalOf picks the operands that matter for each program and hands them to ReachOf, which
 * resolves each path from every possible starting folder through ReachFrom and keeps the worst
 * answer. CleanAbsolute makes paths comparable by text, without consulting the file system.
 * WrittenPaths is separate: it returns the paths as they were written, neither resolved nor
 * judged.
 */
#include "harness/shell_targets.h"

#include <algorithm>
#include <initializer_list>

#include "harness/shell_args.h"
#include "harness/shell_programs.h"

namespace tavelund::harness::shell {

namespace {

bool IsAncestorOrSelf(const std::string& dir, const std::string& of) {
  // The added slash keeps `/home/al` from counting as an ancestor of `/home/alice`. The root needs
  // its own test because "/" + "/" would match no cleaned path. Both paths are expected without a
  // trailing slash.
  return dir == "/" || of == dir || of.starts_with(dir + "/");
}

// Writing to these changes no file.
bool IsHarmlessDevice(const std::string& path) {
  return OneOf(path, {"/dev/null", "/dev/zero", "/dev/full", "/dev/stdout", "/dev/stderr",
                      "/dev/tty"}) ||
         path.starts_with("/dev/fd/") || path.starts_with("/proc/self/fd/");
}

// The order of the tests matters: unknown text first, then "~", the folder, globs and cleaning,
// because the comparisons need one absolute path. Protected folders are compared before the
// project, so a project folder that contains a protected one is not reported as inside.
Reach ReachFrom(std::string path, const Places& places, const std::string& folder,
                bool whole_tree) {
  if (path.empty()) return Reach::kInside;
  if (HasUnknown(path)) return Reach::kUnclear;
  if (path[0] == '~') {
    if (path.size() > 1 && path[1] != '/') return Reach::kUnclear;  // ~user, ~+ ...
    // The first protected folder stands for the home folder, so its place in the list matters.
    // Without one, "~" becomes "/", which is judged as the root.
    path.replace(0, 1, places.protected_dirs.empty() ? "/" : places.protected_dirs[0]);
  }
  if (path[0] != '/') {
    if (folder.empty()) return Reach::kUnclear;
    path = folder + "/" + path;
  }
  if (const std::size_t glob = path.find_first_of("*?["); glob != std::string::npos) {
    path.resize(path.rfind('/', glob) + 1);  // a glob stands for anything in its folder
  }
  const std::string cleaned = CleanAbsolute(path);
  if (!whole_tree && IsHarmlessDevice(cleaned)) return Reach::kInside;
  const bool holds_protected =
      cleaned == "/" ||
      std::any_of(places.protected_dirs.begin(), places.protected_dirs.end(),
                  [&](const std::string& dir) { return IsAncestorOrSelf(cleaned, dir); });
  if (holds_protected) return whole_tree ? Reach::kProtected : Reach::kOutside;
  const std::string& project = places.project_dir;
  // The slash keeps `/w/p2` from passing as part of the project `/w/p`.
  if (!project.empty() && (cleaned == project || cleaned.starts_with(project + "/"))) {
    return Reach::kInside;
  }
  return Reach::kOutside;
}

// Operands after the options; `with_value` options take the next argument as their value.
Fields Operands(const Fields& argv, std::size_t from, Names with_value) {
  Fields out;
  bool options_done = false;
  for (std::size_t i = from; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && IsOption(arg)) {
      // Skips the value so that it is not taken for an operand: `install -m 755 a b` with "-m"
      // listed gives a and b. If the value is missing, the step just ends the loop.
      if (OneOf(arg, with_value)) ++i;
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

// The value of an option given as "-o X", "--output X" or "--output=X".
std::vector<std::string> OptionValues(const Fields& argv, Names names) {
  // Values are collected in the order they appear, and a repeated option adds one for each use.
  // The search ends at "--", after which words are operands.
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") break;
    for (std::string_view name : names) {
      if (arg == name && i + 1 < argv.size()) {
        out.push_back(argv[i + 1]);
      } else if (name.starts_with("--") && arg.starts_with(std::string(name) + "=")) {
        // The name is matched together with its '=', so `--output-dir=x` is not mistaken for
        // `--output`.
        out.push_back(arg.substr(name.size() + 1));
      } else if (name.size() == 2 && name[1] != '-' && arg.size() > 2 && arg.starts_with(name)) {
        out.push_back(arg.substr(2));  // -oFILE
      }
    }
  }
  return out;
}

bool HasFlag(const Fields& argv, Names names) {
  // Matches whole words only, so a combined spelling has to be listed by itself. argv must not be
  // empty, because the search starts at the second element.
  return std::any_of(argv.begin() + 1, argv.end(),
                     [&](const std::string& arg) { return OneOf(arg, names); });
}

// GNU tools accept any unambiguous prefix of a long option ("--rec" for "--recursive").
bool LongPrefixOf(std::string_view arg, std::string_view option, std::size_t shortest) {
  // The lower limit on length keeps a bare "--", which begins every long option, from matching.
  return arg.size() >= shortest && arg.size() <= option.size() && option.starts_with(arg);
}

bool IsRecursiveFlag(std::string_view arg) {
  return LongPrefixOf(arg, "--recursive", 3) || ClusterHas(arg, 'r') || ClusterHas(arg, 'R');
}

// tar's operands and the folder (-C) they are taken from, skipping option values.
struct TarOperands {
  Fields operands;
  std::string folder;
};
TarOperands TarOperandsOf(const Fields& argv) {
  constexpr std::string_view kValueLetters = "fCTXbKNgLV";
  TarOperands out;
  std::size_t i = 1;
  // Reads a group of letters and fetches the values they need. In the old style each such letter
  // takes the next word in turn: `tar cfC a.tar /src dir` gives a.tar to f and /src to C. With a
  // dash the rest of the cluster is the value, so `-fout.tar` yields "out.tar", and only when
  // nothing is left does the next word serve.
  auto take_values = [&](std::string_view letters, bool attached_rest) {
    for (std::size_t k = 0; k < letters.size(); ++k) {
      if (kValueLetters.find(letters[k]) == std::string_view::npos) continue;
      std::string value;
      if (attached_rest && k + 1 < letters.size()) {
        value = std::string(letters.substr(k + 1));
      } else if (i < argv.size()) {
        value = argv[i++];
      }
      if (letters[k] == 'C') out.folder = value;
      // In a dashed cluster the first letter with a value uses up the rest, so the letters after
      // it must not be read as options.
      if (attached_rest) return;
    }
  };
  if (i < argv.size() && !argv[i].starts_with("-")) {  // old style: "tar czf out.tgz dir"
    const std::string letters = argv[i++];
    take_values(letters, false);
  }
  while (i < argv.size()) {
    const std::string arg = argv[i++];
    if (arg == "--") {
      while (i < argv.size()) out.operands.push_back(argv[i++]);
      break;
    }
    if (arg.starts_with("--")) {
      if (arg.starts_with("--directory=")) out.folder = arg.substr(12);
      if (OneOf(arg, {"--file", "--directory", "--files-from", "--exclude", "--exclude-from",
                      "--transform", "--use-compress-program", "--owner", "--group"}) &&
          i < argv.size()) {
        if (arg == "--directory") out.folder = argv[i];
        ++i;
      }
    } else if (IsOption(arg)) {
      take_values(std::string_view(arg).substr(1), true);
    } else {
      out.operands.push_back(arg);
    }
  }
  return out;
}

}  // namespace

std::string CleanAbsolute(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    if (part == "..") {
      // A ".." at the root has nothing to remove and stays there: `/../a` becomes `/a`, and
      // `/a/./b/../c` becomes `/a/c`.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (std::string_view part : parts) {
    out.push_back('/');
    out.append(part);
  }
  // The parts come out with a slash before each, so the result is absolute even for a relative
  // input and has no trailing slash. No parts at all means the root.
  return out.empty() ? "/" : out;
}

Reach ReachOf(std::string_view path, const Places& places, const Folders& folders,
              bool whole_tree) {
  Reach worst = Reach::kInside;
  // Without known folders the project folder is the starting point.
  const Folders start = folders.empty() ? Folders{places.project_dir} : folders;
  for (const std::string& folder : start) {
    // Taking the maximum relies on Reach being ordered from harmless to worst, so its enumerators
    // must not be reordered freely.
    worst = std::max(worst, ReachFrom(std::string(path), places, folder, whole_tree));
  }
  return worst;
}

Removal RemovalOf(const Fields& argv, const Places& places, const Folders& folders) {
  Removal worst;
  auto consider = [&](const std::string& path, bool whole_tree, std::string what) {
    const Reach reach = ReachOf(path, places, folders, whole_tree);
    // Strictly greater, so among operands of equal reach the first one is reported: for `rm ../a
    // ../b` that is "rm ../a".
    if (reach > worst.reach) worst = Removal{reach, std::move(what)};
  };
  if (argv.empty()) return worst;
  const std::string_view base = BaseName(argv[0]);
  if (base == "rm" || base == "unlink" || base == "shred") {
    // Without an option to remove it, shred overwrites the file but leaves it in place, so this is
    // no removal.
    if (base == "shred" && !HasFlag(argv, {"-u", "--remove", "-zu", "-uz"})) return worst;
    bool recursive = false, options_done = false;
    // All options are read before any operand is judged, because GNU rm accepts them after the
    // operands: `rm dir -r` is recursive too.
    for (std::size_t i = 1; i < argv.size(); ++i) {
      const std::string& arg = argv[i];
      if (options_done || !IsOption(arg)) continue;
      if (arg == "--") options_done = true;
      recursive = recursive || (base == "rm" && IsRecursiveFlag(arg));
    }
    for (const std::string& operand : Operands(argv, 1, {})) {
      consider(operand, recursive, (recursive ? "rm -r " : std::string(base) + " ") + operand);
    }
  } else if (base == "find" && HasFlag(argv, {"-delete"})) {
    std::size_t i = 1;
    while (i < argv.size() && OneOf(argv[i], {"-H", "-L", "-P"})) ++i;
    bool any = false;
    for (; i < argv.size(); ++i) {
      const std::string& arg = argv[i];
      // The starting points end where the expression begins: `find a b -name x -delete` considers
      // a and b.
      if (arg.starts_with("-") || arg == "(" || arg == "!") break;
      any = true;
      consider(arg, true, "find " + arg + " -delete");
    }
    // Without a starting point GNU find searches the current folder.
    if (!any) consider(".", true, "find . -delete");
  } else if (base == "mv") {
    const Fields operands =
        Operands(argv, 1, {"-t", "--target-directory", "-S", "--suffix", "-b"});
    const bool target_option = !OptionValues(argv, {"-t", "--target-directory"}).empty();
    // The last operand is the destination unless an option names it, so `mv a b /tmp` has two
    // sources. The test for no operands also prevents size() - 1 from wrapping around to a huge
    // count.
    const std::size_t sources = target_option || operands.empty() ? operands.size()
                                                                  : operands.size() - 1;
    // A moved folder leaves its place with everything in it, hence the whole tree.
    for (std::size_t k = 0; k < sources; ++k) consider(operands[k], true, "mv " + operands[k]);
  } else if (base == "tar" && std::any_of(argv.begin() + 1, argv.end(), [](const std::string& a) {
               return LongPrefixOf(a, "--remove-files", 5);
             })) {
    const TarOperands tar = TarOperandsOf(argv);
    for (const std::string& operand : tar.operands) {
      // tar takes relative operands from the folder given by -C: `tar -C /src --remove-files -cf
      // a.tar d` removes `/src/d`. Absolute operands are not affected by it.
      const std::string path = tar.folder.empty() || operand.starts_with("/")
                                   ? operand
                                   : tar.folder + "/" + operand;
      consider(path, true, "tar --remove-files " + path);
    }
  } else if (base == "rsync") {
    const bool deletes = std::any_of(argv.begin() + 1, argv.end(), [](const std::string& a) {
      return a.starts_with("--delete") || a.starts_with("--del") || a == "--remove-source-files";
    });
    const Fields operands = Operands(argv, 1, {"-e", "--rsh", "--exclude", "--include", "-f"});
    if (deletes && !operands.empty()) {
      // Sources are considered as well as the destination, since `--remove-source-files` deletes
      // on the sending side and `--delete` on the receiving side.
      for (const std::string& operand : operands) consider(operand, true, "rsync --delete " + operand);
    }
  }
  return worst;
}

bool IsGitControlFile(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Compares whole path components at any depth, so `a/.git/hooks/x` matches while `.github` and
    // `.gitignore` do not.
    if (part == ".git" || part == ".gitattributes" || part == ".gitmodules") return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> WrittenPaths(const Fields& argv) {
  std::vector<std::string> out;
  if (argv.empty()) return out;
  const std::string_view base = BaseName(argv[0]);
  auto add = [&](const std::vector<std::string>& paths) {
    out.insert(out.end(), paths.begin(), paths.end());
  };
  if (OneOf(base, {"cp", "mv", "ln", "install"})) {
    const std::vector<std::string> target = OptionValues(argv, {"-t", "--target-directory"});
    add(target);
    const Fields operands = Operands(argv, 1, {"-t", "--target-directory", "-S", "--suffix",
                                               "-m", "--mode", "-o", "--owner", "-g", "--group"});
    // With `-t` all operands are sources, so `cp -t out a b` yields only "out". Otherwise the last
    // of at least two operands is the destination, as in `cp a b out`.
    if (target.empty() && operands.size() >= 2) out.push_back(operands.back());
  } else if (OneOf(base, {"tee", "touch", "mkdir", "truncate"})) {
    // These write to each operand, so the values of options must be left out: `truncate -s 0 log`
    // yields "log" and not "0".
    add(Operands(argv, 1, {"-s", "--size", "-m", "--mode", "-r", "--reference", "-d", "-t"}));
  } else if (base == "dd") {
    for (const std::string& arg : argv) {
      if (arg.starts_with("of=")) out.push_back(arg.substr(3));
    }
  } else if (base == "curl") {
    add(OptionValues(argv, {"-o", "--output", "--output-dir", "-c", "--cookie-jar"}));
  } else if (base == "wget") {
    add(OptionValues(argv, {"-O", "--output-document", "-P", "--directory-prefix", "-o",
                            "--output-file"}));
  } else if (base == "git") {
    add(OptionValues(argv, {"--output", "--separate-git-dir"}));
    std::size_t i = 1;
    // Git's own options come before the subcommand, and some take a value: in `git -c a=b init x`
    // the index goes from 1 to 3, where `init` is.
    while (i < argv.size() && argv[i].starts_with("-")) {
      i += OneOf(argv[i], {"-C", "-c", "--git-dir", "--work-tree", "--namespace",
                           "--config-env"}) ? 2 : 1;
    }
    if (i >= argv.size()) return out;
    const std::string& command = argv[i];
    // `-o` is read as an output path only for these two, because for clone it gives the name of
    // the remote.
    if (command == "format-patch" || command == "archive") {
      add(OptionValues(argv, {"-o", "--output-directory"}));
    }
    const Fields operands = Operands(argv, i + 1, {"-b", "-B", "--branch", "-o", "--origin",
                                                   "--template", "--reference", "--depth"});
    if (command == "init" && !operands.empty()) out.push_back(operands[0]);
    if (command == "clone" && operands.size() >= 2) out.push_back(operands[1]);
    // The word `add` is itself the first operand here, so the new folder is the second: `git
    // worktree add ../w` yields "../w".
    if (command == "worktree" && operands.size() >= 2 && operands[0] == "add") {
      out.push_back(operands[1]);
    }
  }
  return out;
}

}  // namespace tavelund::harness::shell
