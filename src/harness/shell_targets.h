// Where the paths a command deletes, moves or writes land: inside the folder it runs in, outside
// it, on "/", home or the projects folder, or somewhere only known when it runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "harness/shell_expand.h"

namespace tavelund::harness::shell {

struct Places {
  std::vector<std::string> protected_dirs;  // home first, then the profile and projects folders
  std::string project_dir;                  // where the line starts; relative paths land below it
};

// Ordered from harmless to worst, so that the worst of several possibilities is the largest.
enum class Reach { kInside, kOutside, kUnclear, kProtected };

// The folders a line may be in at some point (absolute and cleaned); "" stands for a folder
// that cannot be known (cd "$X").
using Folders = std::vector<std::string>;

// "/", "." and ".." resolved lexically; the result is absolute when `path` is.
std::string CleanAbsolute(std::string_view path);

// Where `path` lands from each of `folders`, the worst of them. With `whole_tree` the path is
// removed with everything below it: removing a folder that holds a protected one is kProtected,
// and a glob stands for everything in its folder. Without it, the path is written: a protected
// folder itself is only kOutside.
Reach ReachOf(std::string_view path, const Places& places, const Folders& folders, bool whole_tree);

// What a command removes (rm, unlink, find -delete, mv's sources, tar --remove-files, rsync
// --delete): the worst reach among its operands and a short description ("rm -r ~").
struct Removal {
  Reach reach = Reach::kInside;
  std::string what;
};
Removal RemovalOf(const Fields& argv, const Places& places, const Folders& folders);

// The paths a command writes by naming them in its arguments (cp/mv/ln/install destinations,
// tee, touch, mkdir, dd of=, curl -o, wget -O, git --output, git init/clone/worktree folders).
std::vector<std::string> WrittenPaths(const Fields& argv);

// True for a path into a repository's control files (".git/…", ".gitattributes",
// ".gitmodules"): writing them can make a later git command start a program.
bool IsGitControlFile(std::string_view path);

}  // namespace tavelund::harness::shell
