// The file panel's view of a project: a tree of entries below the project folder, leaving out
// dependency and build-output folders.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace tavelund::workspace {

struct FileNode {
  std::string Name;  // last path element (of the root folder for the root node)
  std::string Path;  // relative to the root, "/"-separated; empty for the root node
  bool IsDir = false;
  std::int64_t Size = 0;  // bytes; 0 for folders and unreadable entries
  std::vector<FileNode> Children;
};

constexpr auto JsonFields(std::type_identity<FileNode>) {
  return std::tuple{json::Field("name", &FileNode::Name), json::Field("path", &FileNode::Path),
                    json::Field("isDir", &FileNode::IsDir), json::OmitEmpty("size", &FileNode::Size),
                    json::OmitEmpty("children", &FileNode::Children)};
}

inline constexpr int kDefaultTreeDepth = 10;

// The tree under `root`, `max_depth` levels deep (10 when 0 or less). Errors: "invalid root
// path: %w" around a safe-path refusal, the file system's error for a missing root,
// ErrRootNotDirectory, and any listing failure anywhere in the tree.
core::Result<FileNode> ReadTree(const std::string& root, int max_depth);

// The entries of `dir` at `depth` (the root's own entries are depth 1), folders first, then by
// lower-cased name; none when `max_depth < depth`.
core::Result<std::vector<FileNode>> buildSubTree(const std::string& dir, const std::string& rel_prefix,
                                                 int depth, int max_depth);

}  // namespace tavelund::workspace
