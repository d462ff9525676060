/*
 * Turns a project folder into a tree of nodes: ReadTree checks the root, lets internal::WalkFolder
 * collect everything below it and hangs the result under a node for the root itself.
 */
#include "workspace/file_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "core/files.h"
#include "harness/safe_path.h"
#include "workspace/errors.h"
#include "workspace/file_tree_walker.h"

namespace tavelund::workspace {

namespace {

// Trailing slashes are ignored: "/srv/app//" gives "app". For "/" the loop stops at one character
// and the result is empty.
std::string LastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

core::Result<std::vector<FileNode>> buildSubTree(const std::string& dir, const std::string& rel_prefix,
                                                 int depth, int max_depth) {
  return internal::WalkFolder(dir, rel_prefix, depth, {.max_depth = max_depth});
}

core::Result<FileNode> ReadTree(const std::string& root, int max_depth) {
  if (core::Result<std::string> checked = harness::EnsureUnderRoot(root, "."); !checked) {
    return core::Errorf("invalid root path: {}", checked.error());
  }
  struct stat info {};
  // stat follows links, so a root that is a link to a folder is accepted.
  if (::stat(root.c_str(), &info) != 0) return core::PathError("stat", root, errno);
  if (!S_ISDIR(info.st_mode)) return ErrRootNotDirectory;
  FileNode node{.Name = LastElement(root), .IsDir = true};
  node.Children = TRY(buildSubTree(root, "", 1, max_depth > 0 ? max_depth : kDefaultTreeDepth));
  return node;
}

}  // namespace tavelund::workspace
